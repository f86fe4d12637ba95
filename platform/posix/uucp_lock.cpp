// uucp_lock.cpp: taking, reading and releasing the UUCP lock file of a serial device.
#include "uucp_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace posix_platform {

namespace {

const char* const LOCK_DIRECTORIES[] = {"/run/lock", "/var/lock"};

std::string DeviceName(const std::string& strPort)
{
    char szReal[PATH_MAX];
    const std::string strPath = realpath(strPort.c_str(), szReal) ? std::string(szReal) : strPort;
    return strPath.substr(strPath.rfind('/') + 1);
}

// Writes a lock file under a name of this process's own and then links it to its real name, so
// that nobody ever reads a lock file without its process id in it. The link fails with EEXIST
// when another holds the name; other errors say that the directory is of no use.
bool CreateLockFile(const std::string& strLockFile)
{
    const std::string strMine = strLockFile + "." + std::to_string(getpid());
    int nFd = open(strMine.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (nFd < 0)
        return false;
    char szText[16];
    int nLength = std::snprintf(szText, sizeof szText, "%10ld\n", static_cast<long>(getpid()));
    bool bWritten = write(nFd, szText, static_cast<size_t>(nLength)) == nLength;
    bool bLinked = close(nFd) == 0 && bWritten && link(strMine.c_str(), strLockFile.c_str()) == 0;
    int nErrno = errno;
    unlink(strMine.c_str());
    errno = nErrno;
    return bLinked;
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

// The process id in text, as serial programs write it (or, from old programs, as a binary int).
long LiveLockHolder(const std::string& strLockFile)
{
    std::ifstream lock(strLockFile, std::ios::binary);
    std::string strContent((std::istreambuf_iterator<char>(lock)), std::istreambuf_iterator<char>());
    long nPid = std::strtol(strContent.c_str(), nullptr, 10);
    if (nPid <= 0 && strContent.size() == sizeof(int)) {
        int nBinary = 0;
        strContent.copy(reinterpret_cast<char*>(&nBinary), sizeof nBinary);
        nPid = nBinary;
    }
    if (nPid > 0 && (kill(static_cast<pid_t>(nPid), 0) == 0 || errno == EPERM))
        return nPid;
    return 0;
}

LockTake TakeLockFile(const std::string& strPort, std::string* pstrLockFile)
{
    const std::vector<std::string> files = LockFilesOf(strPort);
    // A holder's lock counts wherever it is, also in a directory this program cannot write.
    for (const std::string& strLockFile : files)
        if (LiveLockHolder(strLockFile) != 0)
            return LockTake::Held;
    for (const std::string& strLockFile : files) {
        // Twice: once more after removing a lock that its process left behind.
        for (int nTry = 0; nTry < 2; ++nTry) {
            if (CreateLockFile(strLockFile)) {
                *pstrLockFile = strLockFile;
                return LockTake::Taken;
            }
            if (errno != EEXIST)
                break;
            if (LiveLockHolder(strLockFile) != 0)
                return LockTake::Held;
            unlink(strLockFile.c_str());
        }
    }
    return LockTake::Unusable;
}

void ReleaseLockFile(std::string& strLockFile)
{
    if (!strLockFile.empty() && LiveLockHolder(strLockFile) == getpid())
        unlink(strLockFile.c_str());
    strLockFile.clear();
}

}  // namespace posix_platform
