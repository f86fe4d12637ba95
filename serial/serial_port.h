// serial_port.h: CSerialPort, one serial port opened exclusively for raw 8-bit data.
#ifndef PELMORA_SERIAL_PORT_H
#define PELMORA_SERIAL_PORT_H

#include "line_observer.h"
#include "win32.h"

class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();

    // Each returns 1 on success and 0 on failure; nothing is shown and no error is kept.
    int Open(const char* pszName, DWORD dwBaud, DWORD dwTimeoutMs);
    int SetTimeouts(DWORD dwMs);
    int Close();
    int Write(const void* pBuf, int n);
    int Read(void* pBuf, int n);

    bool IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE; }
    // From now on every read and write is reported to pObserver (nullptr: to nobody).
    void SetObserver(CLineObserver* pObserver) { m_pObserver = pObserver; }

private:
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    HANDLE m_hPort;
    CLineObserver* m_pObserver;
};

#endif
