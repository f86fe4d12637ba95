// web_serial.cpp: CreateFileA, SetupComm, SetCommState, SetCommTimeouts, ReadFile, WriteFile and
// CloseHandle over the page's serial lines (serial_lines.js).
//
// A handle's descriptor number is the number of its line in serial_lines.js. Reads take bytes
// from the queue that the port's reader fills and wait, under the Windows read time-out rule, for
// more; writes wait for the port's writer. A line whose port was unplugged or failed refuses every
// call from then on with ERROR_DEVICE_NOT_CONNECTED, once the bytes that came before are read.
#include "last_error.h"
#include "serial_handle.h"
#include "read_timeout_rule.h"

#include <emscripten.h>

#include <cerrno>
#include <new>

using namespace platform_common;

namespace {

// What the JavaScript half answers where a count or a line number would be.
const int LINE_FAILED = -1;

// Opens the port registered under the name; the line's number, or minus a Windows error code.
EM_ASYNC_JS(int, OpenLine, (const char* pszName), { return await Module.serialLines.open(UTF8ToString(pszName)); });
EM_JS(void, CloseLine, (int nLine), { Module.serialLines.close(nLine); });
// Moves up to n queued bytes to p: their count, or LINE_FAILED once the queue is empty and the
// line has failed.
EM_JS(int, TakeBytes, (int nLine, BYTE* p, int n), { return Module.serialLines.take(nLine, p, n); });
// Waits until bytes are queued, the line fails, or ms milliseconds pass (-1: no limit).
EM_ASYNC_JS(void, AwaitBytes, (int nLine, int ms), { await Module.serialLines.waitForBytes(nLine, ms); });
// Writes the n bytes at p: how many the port took, or LINE_FAILED. ms bounds the wait (0: none).
EM_ASYNC_JS(int, WriteBytes, (int nLine, const BYTE* p, int n, double ms),
            { return await Module.serialLines.write(nLine, p, n, ms); });

uint64_t NowUs()
{
    return static_cast<uint64_t>(emscripten_get_now() * 1000.0);
}

BOOL FailDisconnected()
{
    return Fail(ERROR_DEVICE_NOT_CONNECTED, EIO);
}

// The total write time-out of Windows: multiplier per byte plus constant; 0 means none.
double WriteLimitMs(const COMMTIMEOUTS& timeouts, DWORD dwBytes)
{
    return static_cast<double>(timeouts.WriteTotalTimeoutMultiplier) * dwBytes + timeouts.WriteTotalTimeoutConstant;
}

// The checks that ReadFile and WriteFile make before they move a byte: the count zeroed, the
// handle live, no overlapped I/O and a buffer for any bytes. The handle, or nullptr with the
// error recorded.
SerialHandle* BeginTransfer(HANDLE hFile, LPCVOID lpBuffer, DWORD dwBytes, LPDWORD lpCount, LPVOID lpOverlapped)
{
    if (lpCount != nullptr)
        *lpCount = 0;
    SerialHandle* pHandle = LookUpHandle(hFile);
    if (pHandle == nullptr)
        return nullptr;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && dwBytes != 0)) {
        Fail(ERROR_INVALID_PARAMETER, EINVAL);
        return nullptr;
    }
    return pHandle;
}

}  // namespace

// The name is one that the page registered for a port the user granted; access, share mode and
// attributes are those of a serial port on Windows whatever the caller gives.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPVOID, DWORD, DWORD, HANDLE)
{
    if (lpFileName == nullptr) {
        Fail(ERROR_INVALID_PARAMETER, EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    int nLine = OpenLine(lpFileName);
    if (nLine < 0) {
        Fail(static_cast<DWORD>(-nLine), EIO);
        return INVALID_HANDLE_VALUE;
    }
    // The line's number stands where a descriptor would: the page's port has no other.
    SerialHandle* pHandle = new (std::nothrow) SerialHandle();
    if (pHandle != nullptr)
        pHandle->nFd = nLine;
    if (pHandle == nullptr || !RegisterHandle(pHandle)) {
        delete pHandle;
        CloseLine(nLine);
        Fail(ERROR_NOT_ENOUGH_MEMORY, ENOMEM);
        return INVALID_HANDLE_VALUE;
    }
    return pHandle;
}

// The port was opened with its buffer and its line settings, 921,600 baud 8N1 without flow
// control, which is all that CSerialPort asks for: there is nothing left to set.
BOOL SetupComm(HANDLE hFile, DWORD, DWORD)
{
    return LookUpHandle(hFile) != nullptr ? TRUE : FALSE;
}

BOOL SetCommState(HANDLE hFile, DCB* lpDCB)
{
    if (LookUpHandle(hFile) == nullptr)
        return FALSE;
    return lpDCB != nullptr ? TRUE : Fail(ERROR_INVALID_PARAMETER, EINVAL);
}

// A time-out is no error here: the read succeeds with the bytes that came, perhaps none.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPVOID lpOverlapped)
{
    SerialHandle* pHandle = BeginTransfer(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    if (pHandle == nullptr)
        return FALSE;

    BYTE* pbInto = static_cast<BYTE*>(lpBuffer);
    DWORD dwGot = 0;
    ReadTimeoutRule rule(pHandle->timeouts, nNumberOfBytesToRead, NowUs());
    BOOL bOk = TRUE;
    while (dwGot < nNumberOfBytesToRead) {
        int nTaken = TakeBytes(pHandle->nFd, pbInto + dwGot, static_cast<int>(nNumberOfBytesToRead - dwGot));
        if (nTaken == LINE_FAILED) {
            bOk = FailDisconnected();
            break;
        }
        if (nTaken > 0) {
            dwGot += static_cast<DWORD>(nTaken);
            rule.BytesArrived(NowUs());
            continue;
        }
        uint64_t qwNowUs = NowUs();
        if (rule.Expired(qwNowUs))
            break;
        AwaitBytes(pHandle->nFd, rule.PollTimeoutMs(qwNowUs));
    }
    if (lpNumberOfBytesRead != nullptr)
        *lpNumberOfBytesRead = dwGot;
    return bOk;
}

// A write time-out, when one is set, ends the wait with the bytes not counted as written.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped)
{
    SerialHandle* pHandle = BeginTransfer(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped);
    if (pHandle == nullptr)
        return FALSE;
    if (nNumberOfBytesToWrite == 0)
        return TRUE;

    int nWritten = WriteBytes(pHandle->nFd, static_cast<const BYTE*>(lpBuffer), static_cast<int>(nNumberOfBytesToWrite),
                              WriteLimitMs(pHandle->timeouts, nNumberOfBytesToWrite));
    if (nWritten == LINE_FAILED)
        return FailDisconnected();
    if (lpNumberOfBytesWritten != nullptr)
        *lpNumberOfBytesWritten = static_cast<DWORD>(nWritten);
    return TRUE;
}

// The port is released whatever state its line is in: reader and writer let go, then closed.
BOOL CloseHandle(HANDLE hObject)
{
    SerialHandle* pHandle = UnregisterHandle(hObject);
    if (pHandle == nullptr)
        return FALSE;
    CloseLine(pHandle->nFd);
    delete pHandle;
    return TRUE;
}
