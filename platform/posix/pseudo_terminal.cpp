// pseudo_terminal.cpp: tells a pseudo-terminal from a real serial line by the device it is, and a terminal from a descriptor that is none or has hung up.
//
// A pty has no modem lines and no line speed, so the ioctls for DTR/RTS (and on macOS for the
// speed) fail there, and only there may the layer go on regardless. The ioctl's own answer is no
// witness: a real adapter whose driver lacks modem control answers the same ENOTTY or EINVAL, and
// on such a line DTR left up can hold the instrument in reset, which must be reported. Nor is the
// path the user gave: /dev/serial/by-id links and socat links hide the device behind any name.
// What decides is the device node the kernel made.
#include "pseudo_terminal.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/major.h>
#include <sys/sysmacros.h>
#elif defined(__APPLE__)
#include <cstdlib>
#include <cstring>
#endif

namespace posix_platform {

namespace {

#if defined(__APPLE__)
// devfs names pty slaves "ttys000" and upwards, and the old BSD ones "ttyp0" to "ttywf"; real
// serial devices are "tty." or "cu." followed by the driver's name.
bool IsPseudoTerminalName(const char* pszName)
{
    if (std::strncmp(pszName, "tty", 3) != 0 || pszName[3] < 'p' || pszName[3] > 'w' || pszName[4] == '\0')
        return false;
    return std::strspn(pszName + 4, "0123456789abcdef") == std::strlen(pszName + 4);
}
#endif

}  // namespace

bool IsPseudoTerminal(int nFd)
{
    struct stat st;
    if (fstat(nFd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
#if defined(__linux__)
    // The majors of pty slaves are fixed by the kernel (Documentation/admin-guide/devices.txt):
    // the Unix98 range and the legacy BSD one.
    unsigned nMajor = major(st.st_rdev);
    return nMajor == PTY_SLAVE_MAJOR ||
           (nMajor >= UNIX98_PTY_SLAVE_MAJOR && nMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT);
#elif defined(__APPLE__)
    // macOS hands out the pty majors at boot, so the name that devfs gave the node decides.
    const char* pszName = devname(st.st_rdev, S_IFCHR);
    return pszName != nullptr && IsPseudoTerminalName(pszName);
#else
    // Elsewhere every device counts as a real line, whose modem-line failures are reported.
    return false;
#endif
}

// isatty asks the terminal for its settings. A tty that hung up during the open (its device was
// unplugged as it opened) answers EIO to that, and so does a serial port without hardware behind
// it; only the first also reports the hang-up.
int NotTerminalErrno(int nFd)
{
    if (isatty(nFd))
        return 0;
    if (errno != EIO)
        return ENOTTY;
    pollfd line = {nFd, POLLIN, 0};
    return poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0 ? EIO : ENOTTY;
}

}  // namespace posix_platform
