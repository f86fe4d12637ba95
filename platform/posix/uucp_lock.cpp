// uucp_lock.cpp: taking, reading and releasing the UUCP lock file of a serial device.
#include "uucp_lock.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix_platform {

namespace {

const char* const LOCK_DIRECTORIES[] = {"/run/lock", "/var/lock"};

// A process id in text, as serial programs write it, with whatever some of them add after it
// (their name, their user), fits in a few dozen bytes; a longer file is no lock file.
const size_t LONGEST_LOCK_TEXT = 64;

// How often a take starts again when the lock file changed under it or another taker held it.
// Every such turn means that another program was at work on the file in that instant.
const int MOST_TAKE_TURNS = 50;
const useconds_t TURN_PAUSE_US = 2000;

const int OPEN_LOCK_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::string DeviceName(const std::string& strPort)
{
    char szReal[PATH_MAX];
    const std::string strPath = realpath(strPort.c_str(), szReal) ? std::string(szReal) : strPort;
    return strPath.substr(strPath.rfind('/') + 1);
}

std::string OwnLockText()
{
    char szText[16];
    int nLength = std::snprintf(szText, sizeof szText, "%10ld\n", static_cast<long>(getpid()));
    return std::string(szText, static_cast<size_t>(nLength));
}

// The content of the open regular file nFd, when it is short enough to be a lock file.
bool ReadLockText(int nFd, std::string* pstrText)
{
    struct stat status;
    if (fstat(nFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > static_cast<off_t>(LONGEST_LOCK_TEXT))
        return false;
    char achText[LONGEST_LOCK_TEXT + 1];
    ssize_t nRead = pread(nFd, achText, sizeof achText, 0);
    if (nRead < 0 || static_cast<size_t>(nRead) > LONGEST_LOCK_TEXT)
        return false;
    pstrText->assign(achText, static_cast<size_t>(nRead));
    return true;
}

// The process id that a lock text names, in text (blanks, digits, then the end or a blank and
// anything), or from old programs as a binary int; 0 for text that names none.
long PidOfText(const std::string& strText)
{
    size_t nStart = 0;
    while (nStart < strText.size() && strText[nStart] == ' ')
        ++nStart;
    size_t nEnd = nStart;
    while (nEnd < strText.size() && std::isdigit(static_cast<unsigned char>(strText[nEnd])))
        ++nEnd;
    bool bEnds = nEnd == strText.size() || std::isspace(static_cast<unsigned char>(strText[nEnd]));
    if (nEnd > nStart && nEnd - nStart <= 10 && bEnds) {
        long nPid = std::strtol(strText.c_str() + nStart, nullptr, 10);
        return nPid <= INT_MAX ? nPid : 0;
    }
    if (strText.size() == sizeof(int)) {
        int nBinary = 0;
        std::memcpy(&nBinary, strText.data(), sizeof nBinary);
        return nBinary;
    }
    return 0;
}

SLockHolder HolderOfText(const std::string& strText)
{
    SLockHolder holder;
    holder.nPid = PidOfText(strText);
    if (holder.nPid <= 0) {
        holder.nPid = 0;
        holder.state = LockState::Unknown;
    } else if (kill(static_cast<pid_t>(holder.nPid), 0) == 0 || errno == EPERM) {
        holder.state = LockState::Live;
    } else {
        holder.state = LockState::Stale;
    }
    return holder;
}

SLockHolder HolderOfOpenFile(int nFd)
{
    std::string strText;
    if (!ReadLockText(nFd, &strText)) {
        SLockHolder holder;
        holder.state = LockState::Unknown;
        return holder;
    }
    return HolderOfText(strText);
}

bool SameFile(const struct stat& first, const struct stat& second)
{
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Writes this process's lock under a name of its own beside strLockFile, so that nobody ever
// reads a lock file without its process id in it; the temporary name in *pstrMine, the file in
// *pLock. The name is made at random: one that others could guess, they could make first. False
// when the directory takes no file.
bool WriteOwnLock(const std::string& strLockFile, std::string* pstrMine, SLockFile* pLock)
{
    std::string strTemplate = strLockFile + ".XXXXXX";
    int nFd = mkostemp(&strTemplate[0], O_CLOEXEC);
    if (nFd < 0)
        return false;
    *pstrMine = strTemplate;
    const std::string strText = OwnLockText();
    struct stat status;
    // Readable by all: other programs read the holder's id.
    bool bWritten = fchmod(nFd, 0644) == 0 &&
                    write(nFd, strText.data(), strText.size()) == static_cast<ssize_t>(strText.size()) &&
                    fstat(nFd, &status) == 0;
    if (close(nFd) != 0 || !bWritten) {
        unlink(pstrMine->c_str());
        return false;
    }
    pLock->strPath = strLockFile;
    pLock->device = status.st_dev;
    pLock->inode = status.st_ino;
    return true;
}

enum class TakeOver { Taken, Stale, Held, Changed, Unusable };

// Links this process's lock to strLockFile: Changed when a lock is there (the link fails with
// EEXIST), Unusable when the directory is of no use.
TakeOver CreateLockFile(const std::string& strLockFile, SLockFile* pLock)
{
    std::string strMine;
    if (!WriteOwnLock(strLockFile, &strMine, pLock))
        return TakeOver::Unusable;
    bool bLinked = link(strMine.c_str(), strLockFile.c_str()) == 0;
    int nErrno = errno;
    unlink(strMine.c_str());
    if (bLinked)
        return TakeOver::Taken;
    *pLock = SLockFile();
    return nErrno == EEXIST ? TakeOver::Changed : TakeOver::Unusable;
}

// Holds the lock file strLockFile, whose process is gone, under its exclusive flock, which every
// taker takes, once it is seen to be still in its place and still stale: of several takers one
// holds it, and each of the others then finds it held or, after its replacement, another file.
TakeOver HoldStaleLock(const std::string& strLockFile, SLockFile* pLock)
{
    int nFd = open(strLockFile.c_str(), OPEN_LOCK_FLAGS);
    if (nFd < 0)
        return errno == ENOENT ? TakeOver::Changed : TakeOver::Held;
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0) {
        close(nFd);
        return TakeOver::Changed;
    }
    struct stat stale;
    struct stat inPlace;
    if (HolderOfOpenFile(nFd).state != LockState::Stale) {
        close(nFd);
        return TakeOver::Held;
    }
    if (fstat(nFd, &stale) != 0 || lstat(strLockFile.c_str(), &inPlace) != 0 || !SameFile(stale, inPlace)) {
        close(nFd);
        return TakeOver::Changed;
    }
    *pLock = SLockFile();
    pLock->strPath = strLockFile;
    pLock->nStaleFd = nFd;
    return TakeOver::Stale;
}

bool IsHeld(const SLockHolder& holder)
{
    return holder.state == LockState::Live || holder.state == LockState::Unknown;
}

// One try at the lock file strLockFile.
TakeOver TakeOnce(const std::string& strLockFile, SLockFile* pLock)
{
    TakeOver created = CreateLockFile(strLockFile, pLock);
    return created == TakeOver::Changed ? HoldStaleLock(strLockFile, pLock) : created;
}

}  // namespace

std::vector<std::string> LockFilesOf(const std::string& strPort)
{
    const std::string strName = "/LCK.." + DeviceName(strPort);
    const char* pszDirectory = std::getenv("PELMORA_LOCK_DIR");
    if (pszDirectory && *pszDirectory)
        return {pszDirectory + strName};
    std::vector<std::string> files;
    for (const char* pszDefault : LOCK_DIRECTORIES)
        files.push_back(pszDefault + strName);
    return files;
}

SLockHolder ReadLockHolder(const std::string& strLockFile)
{
    int nFd = open(strLockFile.c_str(), OPEN_LOCK_FLAGS);
    if (nFd < 0) {
        SLockHolder holder;
        holder.state = errno == ENOENT || errno == ENOTDIR ? LockState::Absent : LockState::Unknown;
        return holder;
    }
    SLockHolder holder = HolderOfOpenFile(nFd);
    close(nFd);
    return holder;
}

LockTake TakeLockFile(const std::string& strPort, SLockFile* pLock)
{
    *pLock = SLockFile();
    const std::vector<std::string> files = LockFilesOf(strPort);
    // A holder's lock counts wherever it is, also in a directory this program cannot write.
    for (const std::string& strLockFile : files)
        if (IsHeld(ReadLockHolder(strLockFile)))
            return LockTake::Held;
    for (const std::string& strLockFile : files) {
        TakeOver result = TakeOver::Changed;
        for (int nTurn = 0; nTurn < MOST_TAKE_TURNS && result == TakeOver::Changed; ++nTurn) {
            if (nTurn > 0)
                usleep(TURN_PAUSE_US);
            result = TakeOnce(strLockFile, pLock);
        }
        if (result == TakeOver::Taken)
            return LockTake::Taken;
        if (result == TakeOver::Stale)
            return LockTake::Stale;
        // A file that goes on changing is another program's at work on it.
        if (result != TakeOver::Unusable)
            return LockTake::Held;
    }
    return LockTake::Unusable;
}

bool CompleteTakeOver(SLockFile& lock)
{
    // Still under the stale file's flock, until the end: no taker that keeps to it can replace the
    // file meanwhile. The rename replaces it at once, so that no other program finds the name free.
    struct stat stale;
    struct stat inPlace;
    SLockFile mine;
    std::string strMine;
    bool bTaken = fstat(lock.nStaleFd, &stale) == 0 && lstat(lock.strPath.c_str(), &inPlace) == 0 &&
                  SameFile(stale, inPlace) && WriteOwnLock(lock.strPath, &strMine, &mine);
    if (bTaken && rename(strMine.c_str(), lock.strPath.c_str()) != 0) {
        unlink(strMine.c_str());
        bTaken = false;
    }
    close(lock.nStaleFd);
    lock = bTaken ? mine : SLockFile();
    return bTaken;
}

void ReleaseLockFile(SLockFile& lock)
{
    if (lock.nStaleFd >= 0) {
        close(lock.nStaleFd);
        lock = SLockFile();
        return;
    }
    if (lock.strPath.empty())
        return;
    // Under the flock that takers take, so that none replaces the file between the look and the unlink.
    int nFd = open(lock.strPath.c_str(), OPEN_LOCK_FLAGS);
    if (nFd >= 0) {
        struct stat opened;
        struct stat inPlace;
        std::string strText;
        bool bOurs = flock(nFd, LOCK_EX | LOCK_NB) == 0 && fstat(nFd, &opened) == 0 && opened.st_dev == lock.device &&
                     opened.st_ino == lock.inode && ReadLockText(nFd, &strText) && strText == OwnLockText() &&
                     lstat(lock.strPath.c_str(), &inPlace) == 0 && SameFile(opened, inPlace);
        if (bOurs)
            unlink(lock.strPath.c_str());
        close(nFd);
    }
    lock = SLockFile();
}

}  // namespace posix_platform
