// uucp_lock.h: the UUCP lock file of a serial device, LCK..<device name> holding its holder's process id.
#ifndef PELMORA_UUCP_LOCK_H
#define PELMORA_UUCP_LOCK_H

#include <string>
#include <vector>

namespace posix_platform {

// Where a lock file of the device strPort would be, in each directory that serial programs use,
// /run/lock and /var/lock, or only in the one PELMORA_LOCK_DIR names. The name is the device's
// own, as other programs see it, also when strPort is a link to it.
std::vector<std::string> LockFilesOf(const std::string& strPort);

// The process that the lock file strLockFile names, when it still lives (this one included); 0
// for a lock left by a process that is gone, or no lock.
long LiveLockHolder(const std::string& strLockFile);

enum class LockTake {
    Taken,     // *pstrLockFile is ours until ReleaseLockFile
    Held,      // a live process holds the device
    Unusable,  // no lock directory that this program can write: nothing taken
};

// Takes the device's lock file before the device is opened, so that an open that would be refused
// later does not reach the device at all (opening a tty raises DTR and RTS). A lock of a process
// that is gone is removed and taken.
LockTake TakeLockFile(const std::string& strPort, std::string* pstrLockFile);

// Removes the lock file that TakeLockFile took, when it still names this process (a child that
// shares a descriptor has another id), and forgets it. Nothing when strLockFile is empty.
void ReleaseLockFile(std::string& strLockFile);

}  // namespace posix_platform

#endif
