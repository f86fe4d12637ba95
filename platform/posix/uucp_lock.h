// uucp_lock.h: the UUCP lock file of a serial device, LCK..<device name> holding its holder's process id.
//
// The lock directories are writable by every user on many systems, so a lock file is hostile
// input: it is opened without following a link and without waiting, read only as a small regular
// file, and anything else in its place counts as a lock of a holder that cannot be checked.
#ifndef PELMORA_UUCP_LOCK_H
#define PELMORA_UUCP_LOCK_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace posix_platform {

// Where a lock file of the device strPort would be, in each directory that serial programs use,
// /run/lock and /var/lock, or only in the one PELMORA_LOCK_DIR names. The name is the device's
// own, as other programs see it, also when strPort is a link to it.
std::vector<std::string> LockFilesOf(const std::string& strPort);

enum class LockState {
    Absent,   // no lock file
    Stale,    // the process it names is gone
    Live,     // the process it names lives (this one included)
    Unknown,  // a link, a FIFO, a directory, a device, a file too long, unreadable or garbled
};

struct SLockHolder {
    LockState state = LockState::Absent;
    long nPid = 0;  // the process named, for Stale and Live
};

// What the lock file strLockFile says of its holder.
SLockHolder ReadLockHolder(const std::string& strLockFile);

// A lock file that this process made: its path (empty for none) and the file it made there; or,
// while a take-over is pending, the stale file held under its flock (nStaleFd).
struct SLockFile {
    std::string strPath;
    dev_t device = 0;
    ino_t inode = 0;
    int nStaleFd = -1;
};

enum class LockTake {
    Taken,     // *pLock is ours until ReleaseLockFile
    Stale,     // the lock of a process that is gone, *pLock's until CompleteTakeOver or ReleaseLockFile
    Held,      // a live process, or a holder that cannot be checked, holds the device
    Unusable,  // no lock directory that this program can write: nothing taken
};

// Takes the device's lock file before the device is opened, so that an open that would be refused
// later does not reach the device at all (opening a tty raises DTR and RTS). A lock of a process
// that is gone is taken over by exactly one of the programs that try at once: each holds the stale
// file under an exclusive flock, and replaces it only once it has seen that the file in its place
// is still that one.
//
// The take-over is completed only once the device has been found free (CompleteTakeOver after
// its flock and TIOCEXCL are taken): a process that looks gone may live in another pid
// namespace, a container sharing the lock directory, and its lock must outlive our refusal.
LockTake TakeLockFile(const std::string& strPort, SLockFile* pLock);

// Replaces the stale lock file that TakeLockFile held by this process's own; false, with the
// stale file left as it was, when the file in its place is no longer that one.
bool CompleteTakeOver(SLockFile& lock);

// Removes the lock file that TakeLockFile took, when the file in its place is still the one that
// this process made and names this process (a child that shares a descriptor has another id),
// and forgets it; a pending take-over leaves the stale file as it was. Nothing when pLock names none.
void ReleaseLockFile(SLockFile& lock);

}  // namespace posix_platform

#endif
