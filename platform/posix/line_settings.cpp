// line_settings.cpp: SetCommState: a DCB as termios settings and modem lines.
//
// The line is always raw: no echo, no line editing, no signals, no translation of CR or NL, no
// flow control; receiver on, modem status ignored. VMIN and VTIME are 0 because reads wait in
// poll, bounded by the time-outs of the handle.
#include "last_error.h"
#include "posix_line.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>

#if defined(__APPLE__)
#include <IOKit/serial/ioss.h>
#endif

using namespace platform_common;
using namespace posix_platform;

namespace {

const BYTE ODD_PARITY = 1;
const BYTE EVEN_PARITY = 2;
const BYTE TWO_STOP_BITS = 2;

struct SpeedCode {
    DWORD dwBaud;
    speed_t code = 0;
};

// The rates with a termios code on this system; B0 is absent on purpose: it means hang up.
const SpeedCode SPEED_CODES[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},   {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

#if defined(__APPLE__)
// termios on macOS has no codes above 230,400 baud; its serial drivers take any other rate by
// IOSSIOSPEED, once the rest of the settings are in place.
const bool SPEED_BY_IOCTL = true;
#else
const bool SPEED_BY_IOCTL = false;
#endif

bool FindSpeedCode(DWORD dwBaud, speed_t* pCode)
{
    for (const SpeedCode& entry : SPEED_CODES) {
        if (entry.dwBaud == dwBaud) {
            *pCode = entry.code;
            return true;
        }
    }
    return false;
}

bool AsksForFlowControl(const DCB& dcb)
{
    return dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fOutX || dcb.fInX || dcb.fDtrControl > DTR_CONTROL_ENABLE ||
           dcb.fRtsControl > RTS_CONTROL_ENABLE;
}

// The frame of 5 to 8 data bits, parity and stop bits; false for what termios cannot express
// (one and a half stop bits, mark and space parity).
bool SetFrame(const DCB& dcb, termios* pTio)
{
    static const tcflag_t CHARACTER_SIZES[] = {CS5, CS6, CS7, CS8};
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return false;
    pTio->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
    pTio->c_cflag |= CHARACTER_SIZES[dcb.ByteSize - 5];

    if (dcb.Parity == ODD_PARITY)
        pTio->c_cflag |= PARENB | PARODD;
    else if (dcb.Parity == EVEN_PARITY)
        pTio->c_cflag |= PARENB;
    else if (dcb.Parity != NOPARITY)
        return false;

    if (dcb.StopBits == TWO_STOP_BITS)
        pTio->c_cflag |= CSTOPB;
    else if (dcb.StopBits != ONESTOPBIT)
        return false;
    return true;
}

void MakeRaw(termios* pTio)
{
    pTio->c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    pTio->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    pTio->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    pTio->c_cflag &= ~CRTSCTS;
    pTio->c_cflag |= CREAD | CLOCAL;
    pTio->c_cc[VMIN] = 0;
    pTio->c_cc[VTIME] = 0;
}

// A pty has neither modem lines nor a line speed: those of its ioctls that a real line needs may
// fail there with ENOTTY or EINVAL.
bool IsMissingOnPseudoTerminal(const PosixLine& handle, int nErrno)
{
    return handle.bPseudoTerminal && (nErrno == ENOTTY || nErrno == EINVAL);
}

BOOL ChangeModemLines(const PosixLine& handle, unsigned long request, int nLines)
{
    if (nLines == 0 || ioctl(handle.nFd, request, &nLines) == 0)
        return TRUE;
    int nErrno = errno;
    return IsMissingOnPseudoTerminal(handle, nErrno) ? TRUE : FailWithErrno(nErrno);
}

BOOL ApplyTermios(const PosixLine& handle, termios* pTio, DWORD dwBaud)
{
    speed_t code = 0;
    bool bHasSpeedCode = FindSpeedCode(dwBaud, &code);
    if (bHasSpeedCode) {
        cfsetispeed(pTio, code);
        cfsetospeed(pTio, code);
    } else if (!SPEED_BY_IOCTL || dwBaud == 0) {
        return Fail(ERROR_INVALID_PARAMETER, EINVAL);
    }
    if (tcsetattr(handle.nFd, TCSANOW, pTio) != 0)
        return FailWithErrno(errno);
#if defined(__APPLE__)
    if (!bHasSpeedCode) {
        speed_t speed = dwBaud;
        if (ioctl(handle.nFd, IOSSIOSPEED, &speed) != 0 && !IsMissingOnPseudoTerminal(handle, errno))
            return FailWithErrno(errno);
    }
#endif
    return TRUE;
}

}  // namespace

BOOL SetCommState(HANDLE hFile, DCB* lpDCB)
{
    PosixLine* pHandle = LookUpLine(hFile);
    if (pHandle == nullptr)
        return FALSE;
    if (lpDCB == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, EINVAL);
    if (AsksForFlowControl(*lpDCB))
        return Fail(ERROR_NOT_SUPPORTED, EINVAL);

    termios tio;
    if (tcgetattr(pHandle->nFd, &tio) != 0)
        return FailWithErrno(errno);
    MakeRaw(&tio);
    if (!SetFrame(*lpDCB, &tio))
        return Fail(ERROR_NOT_SUPPORTED, EINVAL);
    if (!ApplyTermios(*pHandle, &tio, lpDCB->BaudRate))
        return FALSE;

    // Opening a real port raises DTR and RTS; the DCB says which of them stay up.
    int nRaise = 0;
    int nDrop = 0;
    (lpDCB->fDtrControl == DTR_CONTROL_ENABLE ? nRaise : nDrop) |= TIOCM_DTR;
    (lpDCB->fRtsControl == RTS_CONTROL_ENABLE ? nRaise : nDrop) |= TIOCM_RTS;
    return ChangeModemLines(*pHandle, TIOCMBIC, nDrop) && ChangeModemLines(*pHandle, TIOCMBIS, nRaise);
}
