// last_error.h: how the POSIX and web layers record a failure, as a Windows code and its errno.
#ifndef PELMORA_LAST_ERROR_H
#define PELMORA_LAST_ERROR_H

#include "win32.h"

namespace platform_common {

// Records the Windows code that GetLastError reports and the errno that explains it. Both return
// FALSE so that a failing call can end with `return Fail(...)`.
BOOL Fail(DWORD dwCode, int nErrno);
// As Fail, with the Windows code nearest to the errno.
BOOL FailWithErrno(int nErrno);

// The errnos with which a line says that its far end hung up or its device went away.
bool IsHangUpErrno(int nErrno);

}  // namespace platform_common

#endif
