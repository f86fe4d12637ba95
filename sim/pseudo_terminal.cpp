// pseudo_terminal.cpp: creates the pseudo-terminal with the POSIX calls, sets its line raw.
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace zr614 {

namespace {

void CloseFd(int& nFd)
{
    if (nFd >= 0)
        close(nFd);
    nFd = -1;
}

// The line carries bytes, not text: no echo, no translation of CR or LF, no signal characters.
bool MakeRaw(int nFd)
{
    termios settings{};
    if (tcgetattr(nFd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    return tcsetattr(nFd, TCSANOW, &settings) == 0;
}

}  // namespace

PseudoTerminal::~PseudoTerminal()
{
    ReleaseSlave();
    CloseMaster();
}

bool PseudoTerminal::Open()
{
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
    const char* pszSlave = nullptr;
    if (m_nMaster >= 0 && grantpt(m_nMaster) == 0 && unlockpt(m_nMaster) == 0)
        pszSlave = ptsname(m_nMaster);
    if (pszSlave) {
        m_devicePath = pszSlave;
        m_nSlave = open(pszSlave, O_RDWR | O_NOCTTY);
    }
    int nFlags = m_nSlave >= 0 ? fcntl(m_nMaster, F_GETFL) : -1;
    if (nFlags >= 0 && fcntl(m_nMaster, F_SETFL, nFlags | O_NONBLOCK) == 0 && MakeRaw(m_nSlave))
        return true;
    int nError = errno;
    ReleaseSlave();
    CloseMaster();
    errno = nError;
    return false;
}

bool PseudoTerminal::HoldSlave()
{
    m_nSlave = open(m_devicePath.c_str(), O_RDWR | O_NOCTTY);
    if (m_nSlave >= 0 && MakeRaw(m_nSlave) && tcflush(m_nSlave, TCIOFLUSH) == 0)
        return true;
    int nError = errno;
    ReleaseSlave();
    errno = nError;
    return false;
}

void PseudoTerminal::ReleaseSlave()
{
    CloseFd(m_nSlave);
}

void PseudoTerminal::CloseMaster()
{
    CloseFd(m_nMaster);
}

}  // namespace zr614
