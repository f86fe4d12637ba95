// serial_port.cpp: CSerialPort over the Windows serial calls.
#include "serial_port.h"

#include <cstring>

namespace {

const DWORD QUEUE_SIZE = 1024;
// A write that the driver does not take in time fails instead of holding the program: a second,
// plus the line time of each byte (about 11 us at 921,600 baud, so a whole millisecond is ample).
const DWORD WRITE_TIMEOUT_CONSTANT_MS = 1000;
const DWORD WRITE_TIMEOUT_PER_BYTE_MS = 1;
// Windows refuses a DCB whose XON and XOFF characters are equal, even with XON/XOFF off.
const char XON_CHAR = 0x11;
const char XOFF_CHAR = 0x13;

}  // namespace

CSerialPort::CSerialPort() : m_hPort(INVALID_HANDLE_VALUE), m_pObserver(nullptr) {}

CSerialPort::~CSerialPort()
{
    if (IsOpen())
        CloseHandle(m_hPort);
}

int CSerialPort::Open(const char* pszName, DWORD dwBaud, DWORD dwTimeoutMs)
{
    if (IsOpen())
        return 0;

    // Share mode 0: no other program may hold the instrument's port while we talk to it.
    m_hPort = CreateFileA(pszName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hPort == INVALID_HANDLE_VALUE)
        return 0;

    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = dwBaud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Binary only: no parity check, no flow control of either kind, NULs passed on, and DTR and
    // RTS held off.
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.XonChar = XON_CHAR;
    dcb.XoffChar = XOFF_CHAR;

    if (SetupComm(m_hPort, QUEUE_SIZE, QUEUE_SIZE) && SetCommState(m_hPort, &dcb) && SetTimeouts(dwTimeoutMs))
        return 1;

    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return 0;
}

int CSerialPort::SetTimeouts(DWORD dwMs)
{
    // A read of n bytes ends when they have come, after a gap of more than dwMs between two bytes,
    // or after dwMs * n + dwMs in all.
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = dwMs;
    timeouts.ReadTotalTimeoutMultiplier = dwMs;
    timeouts.ReadTotalTimeoutConstant = dwMs;
    timeouts.WriteTotalTimeoutMultiplier = WRITE_TIMEOUT_PER_BYTE_MS;
    timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_CONSTANT_MS;
    return SetCommTimeouts(m_hPort, &timeouts) ? 1 : 0;
}

int CSerialPort::Close()
{
    if (IsOpen())
        CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return 1;
}

int CSerialPort::Write(const void* pBuf, int n)
{
    if (!IsOpen() || n < 0)
        return 0;
    if (m_pObserver)
        m_pObserver->BeforeWrite(static_cast<const BYTE*>(pBuf), n);
    DWORD dwWritten = 0;
    BOOL ok = WriteFile(m_hPort, pBuf, static_cast<DWORD>(n), &dwWritten, nullptr);
    if (m_pObserver)
        m_pObserver->OnWrite(static_cast<const BYTE*>(pBuf), n, ok ? static_cast<int>(dwWritten) : 0);
    return ok && dwWritten == static_cast<DWORD>(n) ? 1 : 0;
}

int CSerialPort::Read(void* pBuf, int n)
{
    if (!IsOpen() || n < 0)
        return 0;
    DWORD dwRead = 0;
    BOOL ok = ReadFile(m_hPort, pBuf, static_cast<DWORD>(n), &dwRead, nullptr);
    if (m_pObserver)
        m_pObserver->OnRead(static_cast<const BYTE*>(pBuf), n, ok ? static_cast<int>(dwRead) : 0);
    return ok && dwRead == static_cast<DWORD>(n) ? 1 : 0;
}
