// serial_open.cpp: CreateFileA, SetupComm and CloseHandle for serial devices.
//
// A port is held exclusively in two ways at once: TIOCEXCL makes the kernel refuse further opens
// of the terminal (to all but root), and an advisory flock is the convention by which other serial
// programs, root's included, see that the port is taken. The flock belongs to our open file
// description, so a second open of the same port in this very process is refused as well.
// Before either, the UUCP lock file keeps away from the device every program, root's too, that
// honours that convention: its open would otherwise reach the device and raise DTR and RTS, which
// restarts an instrument whose bridge resets its microcontroller on DTR, in the midst of an update.
// A lock whose process looks gone is held, not yet replaced, while the device is opened: a live
// holder unseen from here has the device open already (its lines are up), and its flock or
// TIOCEXCL refuses the open, which then leaves its lock as it was.
//
// The line's settings are the device's, not the descriptor's: they outlive the close. Each close
// puts back those the line had before the open, and so does a program that ends by quick_exit
// with ports still open.
#include "last_error.h"
#include "posix_line.h"
#include "pseudo_terminal.h"
#include "uucp_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace platform_common;
using namespace posix_platform;

namespace {

// Undoes what an open took, in the reverse order. Errors are of no use here: a hung-up line
// refuses the ioctl, and close releases the descriptor in any case.
void ReleaseDevice(int nFd, bool bExclusive, SLockFile& lockFile)
{
    if (bExclusive)
        ioctl(nFd, TIOCNXCL);
    // Released explicitly rather than by close: a child forked meanwhile would share our open file
    // description and keep the lock alive.
    flock(nFd, LOCK_UN);
    close(nFd);
    ReleaseLockFile(lockFile);
}

void PutBackSettings(const PosixLine& line)
{
    tcsetattr(line.nFd, TCSANOW, &line.settingsBefore);
}

// Every handle in this layer's table is a PosixLine.
void PutBackSettingsOf(SerialHandle& handle)
{
    PutBackSettings(static_cast<PosixLine&>(handle));
}

void ReleaseLockFileOf(SerialHandle& handle)
{
    ReleaseLockFile(static_cast<PosixLine&>(handle).lockFile);
}

// What a program that ends by quick_exit leaves behind: the settings, and no lock file of its own.
void LeaveEveryLine()
{
    ForEachLiveHandle(PutBackSettingsOf);
    ForEachLiveHandle(ReleaseLockFileOf);
}

HANDLE FailToOpen(int nFd, bool bExclusive, SLockFile& lockFile, int nErrno)
{
    ReleaseDevice(nFd, bExclusive, lockFile);
    FailWithErrno(nErrno);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// The access, share mode and attributes are those of a serial port on Windows whatever the caller
// gives: read and write, exclusive, not overlapped. The device must exist; nothing is created.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPVOID, DWORD, DWORD, HANDLE)
{
    if (lpFileName == nullptr) {
        Fail(ERROR_INVALID_PARAMETER, EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    // Without a lock directory that this program may write, the flock and TIOCEXCL still hold.
    SLockFile lockFile;
    const LockTake take = TakeLockFile(lpFileName, &lockFile);
    if (take == LockTake::Held) {
        FailWithErrno(EBUSY);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking so that the open does not wait for carrier; reads and writes wait in poll.
    int nFd = open(lpFileName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (nFd < 0) {
        int nErrno = errno;
        ReleaseLockFile(lockFile);
        FailWithErrno(nErrno);
        return INVALID_HANDLE_VALUE;
    }
    int nNoTerminal = NotTerminalErrno(nFd);
    if (nNoTerminal != 0)
        return FailToOpen(nFd, false, lockFile, nNoTerminal);
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0 || ioctl(nFd, TIOCEXCL) != 0)
        return FailToOpen(nFd, false, lockFile, errno);
    // A stale lock is replaced only now that the device is found free: its process may live
    // unseen, in another pid namespace, and then holds the device.
    if (take == LockTake::Stale && !CompleteTakeOver(lockFile))
        return FailToOpen(nFd, true, lockFile, EBUSY);
    termios settingsBefore;
    if (tcgetattr(nFd, &settingsBefore) != 0)
        return FailToOpen(nFd, true, lockFile, errno);
    static std::once_flag s_leaveAtQuickExit;
    std::call_once(s_leaveAtQuickExit, [] { std::at_quick_exit(LeaveEveryLine); });

    PosixLine* pLine = new (std::nothrow) PosixLine;
    if (pLine == nullptr)
        return FailToOpen(nFd, true, lockFile, ENOMEM);
    pLine->nFd = nFd;
    pLine->bPseudoTerminal = IsPseudoTerminal(nFd);
    pLine->settingsBefore = settingsBefore;
    pLine->lockFile = lockFile;
    if (!RegisterHandle(pLine)) {
        delete pLine;
        return FailToOpen(nFd, true, lockFile, ENOMEM);
    }
    return pLine;
}

// The driver sizes its own queues on POSIX systems; there is nothing to set.
BOOL SetupComm(HANDLE hFile, DWORD, DWORD)
{
    return LookUpHandle(hFile) != nullptr ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE hObject)
{
    PosixLine* pLine = static_cast<PosixLine*>(UnregisterHandle(hObject));
    if (pLine == nullptr)
        return FALSE;
    // A hung-up line refuses the settings; there is nothing left to put back then.
    PutBackSettings(*pLine);
    ReleaseDevice(pLine->nFd, true, pLine->lockFile);
    delete pLine;
    return TRUE;
}
