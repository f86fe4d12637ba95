// last_error.cpp: the thread's last error, GetLastError/SetLastError and the errno behind it, for the POSIX and web layers.
#include "last_error.h"

#include "last_error_text.h"

#include <cerrno>
#include <cstring>

namespace {

thread_local DWORD t_dwLastError = ERROR_SUCCESS;
thread_local int t_nLastErrno = 0;

DWORD WindowsCodeForErrno(int nErrno)
{
    switch (nErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBUSY:         // TIOCEXCL of another holder
    case EWOULDBLOCK:   // the advisory lock of another holder
        return ERROR_SHARING_VIOLATION;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOTTY:
        return ERROR_NOT_SUPPORTED;
    case EIO:
    case EPIPE:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace

namespace platform_common {

BOOL Fail(DWORD dwCode, int nErrno)
{
    t_dwLastError = dwCode;
    t_nLastErrno = nErrno;
    return FALSE;
}

BOOL FailWithErrno(int nErrno)
{
    return Fail(WindowsCodeForErrno(nErrno), nErrno);
}

bool IsHangUpErrno(int nErrno)
{
    // Linux answers EIO once a USB adapter is gone or a pty's master has closed; macOS says ENXIO
    // for a vanished device; EPIPE and ENODEV come from other drivers saying the same.
    return nErrno == EIO || nErrno == ENXIO || nErrno == ENODEV || nErrno == EPIPE;
}

}  // namespace platform_common

DWORD GetLastError()
{
    return t_dwLastError;
}

void SetLastError(DWORD dwErrCode)
{
    t_dwLastError = dwErrCode;
    t_nLastErrno = 0;
}

const char* LastSystemErrorText()
{
    return std::strerror(t_nLastErrno);
}

bool LastFailureWasPermission()
{
    return t_nLastErrno == EACCES || t_nLastErrno == EPERM;
}

int LastSystemErrno()
{
    return t_nLastErrno;
}
