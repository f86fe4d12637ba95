// port_diagnosis_posix.cpp: the kind of file a port path names, the program that holds a port, and the program's own terminals, on Linux and macOS.
#include "port_diagnosis.h"

#include "last_error_text.h"
#include "uucp_lock.h"
#include "win32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const STREAM_NAMES[] = {"standard input", "standard output", "standard error"};

std::string KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISBLK(mode))
        return "a block device";
    return std::string();
}

// The device number of the controlling terminal, from the seventh field of /proc/self/stat, the
// first after the program's name in parentheses; 0 where the system does not tell.
dev_t ControllingTerminal()
{
    std::ifstream stat("/proc/self/stat");
    std::string strLine;
    std::getline(stat, strLine);
    std::string::size_type nEnd = strLine.rfind(')');
    if (nEnd == std::string::npos)
        return 0;
    char chState = 0;
    long nParent = 0;
    long nGroup = 0;
    long nSession = 0;
    long nTerminal = 0;
    if (std::sscanf(strLine.c_str() + nEnd + 1, " %c %ld %ld %ld %ld", &chState, &nParent, &nGroup, &nSession,
                    &nTerminal) != 5)
        return 0;
    return static_cast<dev_t>(nTerminal);
}

std::string ProgramName(long nPid)
{
    std::ifstream comm("/proc/" + std::to_string(nPid) + "/comm");
    std::string strName;
    std::getline(comm, strName);
    return strName;
}

// The lock file of the port that another holds, and the holder it names when that process lives
// (0 for a lock file whose holder cannot be checked); false when no lock file holds the port.
bool HeldByLockFile(const std::string& strPort, std::string* pstrLockFile, long* pnPid)
{
    for (const std::string& strLockFile : posix_platform::LockFilesOf(strPort)) {
        posix_platform::SLockHolder holder = posix_platform::ReadLockHolder(strLockFile);
        bool bOther = holder.state == posix_platform::LockState::Live && holder.nPid != getpid();
        if (bOther || holder.state == posix_platform::LockState::Unknown) {
            *pstrLockFile = strLockFile;
            *pnPid = holder.nPid;
            return true;
        }
    }
    return false;
}

// The first other process with a descriptor open on the device, from /proc/*/fd.
long HolderFromOpenFiles(const std::string& strDevice)
{
    DIR* pProcesses = opendir("/proc");
    if (!pProcesses)
        return 0;
    long nHolder = 0;
    while (dirent* pEntry = readdir(pProcesses)) {
        char* pszEnd = nullptr;
        long nPid = std::strtol(pEntry->d_name, &pszEnd, 10);
        if (nPid <= 0 || *pszEnd != '\0' || nPid == getpid())
            continue;
        std::string strFds = std::string("/proc/") + pEntry->d_name + "/fd";
        DIR* pFds = opendir(strFds.c_str());
        if (!pFds)
            continue;
        while (dirent* pFd = readdir(pFds)) {
            char szTarget[PATH_MAX];
            ssize_t nLength = readlink((strFds + "/" + pFd->d_name).c_str(), szTarget, sizeof szTarget - 1);
            if (nLength > 0 && strDevice == std::string(szTarget, static_cast<size_t>(nLength))) {
                nHolder = nPid;
                break;
            }
        }
        closedir(pFds);
        if (nHolder)
            break;
    }
    closedir(pProcesses);
    return nHolder;
}

// An instrument unplugged as its port opens: by the moment, the driver refuses the open (ENODEV),
// the tty hangs up under it (EIO), or the node is already gone when it is looked at (ENOTTY from
// the check after the open, or either of the others).
bool WentAwayAsOpened(int nErrno, bool bGone, const struct stat& status)
{
    if (bGone)
        return nErrno == ENODEV || nErrno == EIO || nErrno == ENOTTY;
    return (nErrno == ENODEV || nErrno == EIO) && S_ISCHR(status.st_mode);
}

std::string HolderText(const std::string& strPort)
{
    std::string strText = strPort + " is in use by another program";
    std::string strLockFile;
    long nPid = 0;
    // The lock file is named too: its process may be another that got the same id after a crash.
    bool bLockFile = HeldByLockFile(strPort, &strLockFile, &nPid);
    if (bLockFile && nPid == 0)
        return strText + ": its lock file " + strLockFile +
               " names no process that can be checked; remove it if no program uses the port.";
    char szReal[PATH_MAX];
    if (!bLockFile && realpath(strPort.c_str(), szReal))
        nPid = HolderFromOpenFiles(szReal);
    std::string strName = nPid ? ProgramName(nPid) : std::string();
    if (nPid && !strName.empty())
        strText += ": " + strName + " (process " + std::to_string(nPid) + ")";
    else if (nPid)
        strText += ": process " + std::to_string(nPid);
    if (bLockFile)
        strText += ", by its lock file " + strLockFile;
    return strText + ".";
}

}  // namespace

std::string OwnTerminalUse(const std::string& strPort)
{
    struct stat port;
    if (stat(strPort.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return std::string();
    dev_t controlling = ControllingTerminal();
    struct stat anyControlling;
    bool bNamesControlling = stat("/dev/tty", &anyControlling) == 0 && port.st_rdev == anyControlling.st_rdev;
    if (bNamesControlling || (controlling != 0 && port.st_rdev == controlling))
        return "this program's own terminal";
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; ++nFd) {
        struct stat stream;
        if (isatty(nFd) == 1 && fstat(nFd, &stream) == 0 && stream.st_rdev == port.st_rdev)
            return std::string("the terminal of this program's ") + STREAM_NAMES[nFd];
    }
    return std::string();
}

bool PortWentAwayAsOpened(const std::string& strPort)
{
    struct stat status{};
    bool bGone = stat(strPort.c_str(), &status) != 0;
    return WentAwayAsOpened(LastSystemErrno(), bGone, status);
}

std::string OpenFailureReason(const std::string& strPort)
{
    // Read first: what follows may change the system's last error.
    std::string strSystemReason = LastSystemErrorText();
    DWORD dwCode = GetLastError();
    if (dwCode == ERROR_SHARING_VIOLATION)
        return HolderText(strPort);
    if (PortWentAwayAsOpened(strPort))
        return strPort + " went away as it was opened (unplugged).";
    struct stat status;
    if (stat(strPort.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return strPort + " does not exist.";
        return strPort + " cannot be opened: " + strSystemReason + ".";
    }
    std::string strKind = KindOfFile(status.st_mode);
    if (!strKind.empty())
        return strPort + " is " + strKind + ", not a serial device.";
    if (dwCode == ERROR_NOT_SUPPORTED)
        return strPort + " is not a serial device.";
    return strPort + " cannot be opened: " + strSystemReason + ".";
}

std::string DeviceIdentity(const std::string& strPort)
{
    struct stat status;
    if (stat(strPort.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return std::string();
    return std::to_string(static_cast<unsigned long long>(status.st_rdev));
}

bool PortWentAway(const std::string& strPort, const std::string& strIdentityBefore)
{
    // A port that named no known device before tells nothing by its absence now.
    if (strIdentityBefore.empty())
        return false;
    const std::string strIdentity = DeviceIdentity(strPort);
    if (strIdentity.empty() || strIdentity != strIdentityBefore)
        return true;
    // The node may outlive its device for a moment: the driver then refuses it. No byte is
    // written; the bootloader that waits on a device still there sees only the line raised.
    // Read-only: its close is then told apart from the update's own by a watch of the device's
    // opens and closes, which merges two like events that follow each other unread.
    int nFd = open(strPort.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd >= 0) {
        close(nFd);
        return false;
    }
    return errno == ENODEV || errno == EIO || errno == ENXIO;
}
