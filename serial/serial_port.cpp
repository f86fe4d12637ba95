// serial_port.cpp: CSerialPort over the Windows serial calls.
#include "serial_port.h"

#include <cstring>

namespace {

const DWORD QUEUE_SIZE = 1024;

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

    if (SetupComm(m_hPort, QUEUE_SIZE, QUEUE_SIZE) && SetCommState(m_hPort, &dcb) && SetTimeouts(dwTimeoutMs))
        return 1;

    CloseHandle(m_hPort);
    m_hPort = INVALID_HANDLE_VALUE;
    return 0;
}

int CSerialPort::SetTimeouts(DWORD dwMs)
{
    // A read of n bytes ends when they have come, after a gap of more than dwMs between two bytes,
    // or after dwMs * n + dwMs in all; writes wait for the driver without a limit.
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = dwMs;
    timeouts.ReadTotalTimeoutMultiplier = dwMs;
    timeouts.ReadTotalTimeoutConstant = dwMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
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
