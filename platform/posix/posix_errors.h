// posix_errors.h: how the POSIX layer records a failure, as a Windows code and its errno.
#ifndef PELMORA_POSIX_ERRORS_H
#define PELMORA_POSIX_ERRORS_H

#include "win32.h"

namespace posix_platform {

// Records the Windows code that GetLastError reports and the errno that explains it. Both return
// FALSE so that a failing call can end with `return Fail(...)`.
BOOL Fail(DWORD dwCode, int nErrno);
// As Fail, with the Windows code nearest to the errno.
BOOL FailWithErrno(int nErrno);

// The errnos with which a line says that its far end hung up or its device went away.
bool IsHangUpErrno(int nErrno);

}  // namespace posix_platform

#endif
