// serial_io.cpp: SetCommTimeouts, ReadFile and WriteFile on a serial handle.
//
// The descriptor is non-blocking and every wait is a poll, so a hang-up ends a wait at once:
// POLLHUP or POLLERR, EIO (Linux, once a pty master has closed or a USB adapter is gone), ENXIO
// (macOS), or a read of 0 bytes after poll said there was something to read.
#include "monotonic_clock.h"
#include "last_error.h"
#include "serial_handle.h"
#include "read_timeout_rule.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

using namespace platform_common;
using namespace posix_platform;

namespace {

BOOL FailHungUp(int nErrno)
{
    return Fail(ERROR_DEVICE_NOT_CONNECTED, nErrno);
}

BOOL FailFromIo(int nErrno)
{
    return IsHangUpErrno(nErrno) ? FailHungUp(nErrno) : FailWithErrno(nErrno);
}

bool WouldBlock(int nErrno)
{
    return nErrno == EAGAIN || nErrno == EWOULDBLOCK || nErrno == EINTR;
}

enum class WriteWait { Writable, TimedOut, Failed };

// Waits until the driver takes more bytes, or until the write's time-out has passed; Failed (the
// error set) on hang-up.
WriteWait WaitUntilWritable(int nFd, const ReadTimeoutRule& limit)
{
    for (;;) {
        pollfd pfd = {nFd, POLLOUT, 0};
        int nReady = poll(&pfd, 1, limit.PollTimeoutMs(MonotonicMicroseconds()));
        if (nReady < 0) {
            if (errno == EINTR)
                continue;
            FailWithErrno(errno);
            return WriteWait::Failed;
        }
        if (pfd.revents & POLLNVAL) {
            Fail(ERROR_INVALID_HANDLE, EBADF);
            return WriteWait::Failed;
        }
        if (pfd.revents & (POLLHUP | POLLERR)) {
            FailHungUp(EIO);
            return WriteWait::Failed;
        }
        if (pfd.revents & POLLOUT)
            return WriteWait::Writable;
        if (limit.Expired(MonotonicMicroseconds()))
            return WriteWait::TimedOut;
    }
}

// A write has the total limit of a read, from its own two fields: WriteTotalTimeoutMultiplier
// per byte plus WriteTotalTimeoutConstant, and none when both are 0.
ReadTimeoutRule WriteTimeoutRule(const COMMTIMEOUTS& timeouts, DWORD dwBytes)
{
    COMMTIMEOUTS asRead{};
    asRead.ReadTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    asRead.ReadTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return ReadTimeoutRule(asRead, dwBytes, MonotonicMicroseconds());
}

}  // namespace

// A time-out is no error here: the read succeeds with the bytes that came, perhaps none.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPVOID lpOverlapped)
{
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = 0;
    SerialHandle* pHandle = LookUpHandle(hFile);
    if (pHandle == nullptr)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead != 0))
        return Fail(ERROR_INVALID_PARAMETER, EINVAL);

    BYTE* pbInto = static_cast<BYTE*>(lpBuffer);
    DWORD dwGot = 0;
    ReadTimeoutRule rule(pHandle->timeouts, nNumberOfBytesToRead, MonotonicMicroseconds());
    BOOL bOk = TRUE;
    while (bOk && dwGot < nNumberOfBytesToRead) {
        pollfd pfd = {pHandle->nFd, POLLIN, 0};
        int nReady = poll(&pfd, 1, rule.PollTimeoutMs(MonotonicMicroseconds()));
        if (nReady < 0 && errno != EINTR) {
            bOk = FailWithErrno(errno);
        } else if (nReady > 0 && (pfd.revents & POLLNVAL)) {
            bOk = Fail(ERROR_INVALID_HANDLE, EBADF);
        } else if (nReady > 0 && (pfd.revents & POLLIN)) {
            // Bytes that came before a hang-up are taken first; the hang-up shows on the next try.
            ssize_t nRead = read(pHandle->nFd, pbInto + dwGot, nNumberOfBytesToRead - dwGot);
            if (nRead > 0) {
                dwGot += static_cast<DWORD>(nRead);
                rule.BytesArrived(MonotonicMicroseconds());
            } else if (nRead == 0) {
                // With VMIN 0 an empty read means "nothing there", but poll said there was: the
                // terminal has been hung up.
                bOk = FailHungUp(EIO);
            } else if (!WouldBlock(errno)) {
                bOk = FailFromIo(errno);
            }
        } else if (nReady > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            bOk = FailHungUp(EIO);
        }
        if (bOk && dwGot < nNumberOfBytesToRead && rule.Expired(MonotonicMicroseconds()))
            break;
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = dwGot;
    return bOk;
}

// The call returns when the driver has taken every byte, or when the write time-out has passed:
// then it succeeds with the bytes taken so far, as Windows does.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = 0;
    SerialHandle* pHandle = LookUpHandle(hFile);
    if (pHandle == nullptr)
        return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0))
        return Fail(ERROR_INVALID_PARAMETER, EINVAL);

    const BYTE* pbFrom = static_cast<const BYTE*>(lpBuffer);
    const ReadTimeoutRule limit = WriteTimeoutRule(pHandle->timeouts, nNumberOfBytesToWrite);
    DWORD dwSent = 0;
    BOOL bOk = TRUE;
    while (bOk && dwSent < nNumberOfBytesToWrite) {
        ssize_t nWritten = write(pHandle->nFd, pbFrom + dwSent, nNumberOfBytesToWrite - dwSent);
        if (nWritten > 0) {
            dwSent += static_cast<DWORD>(nWritten);
        } else if (nWritten == 0 || WouldBlock(errno)) {
            WriteWait wait = WaitUntilWritable(pHandle->nFd, limit);
            if (wait == WriteWait::TimedOut)
                break;
            bOk = wait == WriteWait::Writable;
        } else {
            bOk = FailFromIo(errno);
        }
    }
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = dwSent;
    return bOk;
}
