// pseudo_terminal.cpp: creates the pseudo-terminal with the POSIX calls, sets its line raw, and
// watches the opens and closes of its device with inotify.
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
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
    Close();
}

bool PseudoTerminal::Open()
{
    Close();
    m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
    const char* pszSlave = nullptr;
    if (m_nMaster >= 0 && grantpt(m_nMaster) == 0 && unlockpt(m_nMaster) == 0)
        pszSlave = ptsname(m_nMaster);
    if (pszSlave) {
        m_devicePath = pszSlave;
        m_nSlave = open(pszSlave, O_RDWR | O_NOCTTY);
    }
    // The watch begins after the simulator's own open, so that it counts only the others'.
    if (m_nSlave >= 0)
        m_nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_nWatch >= 0 && inotify_add_watch(m_nWatch, m_devicePath.c_str(), IN_OPEN | IN_CLOSE) < 0)
        CloseFd(m_nWatch);
    int nFlags = m_nWatch >= 0 ? fcntl(m_nMaster, F_GETFL) : -1;
    if (nFlags >= 0 && fcntl(m_nMaster, F_SETFL, nFlags | O_NONBLOCK) == 0 && MakeRaw(m_nSlave))
        return true;
    int nError = errno;
    Close();
    errno = nError;
    return false;
}

bool PseudoTerminal::TakeOpensAndCloses()
{
    alignas(inotify_event) char achEvents[4096];
    for (;;) {
        ssize_t nRead = read(m_nWatch, achEvents, sizeof achEvents);
        if (nRead < 0)
            return errno == EAGAIN || errno == EINTR;
        for (ssize_t nAt = 0; nAt + static_cast<ssize_t>(sizeof(inotify_event)) <= nRead;) {
            inotify_event event;
            std::memcpy(&event, achEvents + nAt, sizeof event);
            if (event.mask & IN_OPEN)
                ++m_nOthersOpen;
            if ((event.mask & IN_CLOSE) && m_nOthersOpen > 0)
                --m_nOthersOpen;
            nAt += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

bool PseudoTerminal::EndSession()
{
    return ioctl(m_nSlave, TIOCNXCL) == 0 && MakeRaw(m_nSlave) && tcflush(m_nSlave, TCIOFLUSH) == 0;
}

void PseudoTerminal::CloseMaster()
{
    CloseFd(m_nMaster);
}

void PseudoTerminal::Close()
{
    CloseFd(m_nWatch);
    CloseFd(m_nSlave);
    CloseMaster();
    m_nOthersOpen = 0;
}

}  // namespace zr614
