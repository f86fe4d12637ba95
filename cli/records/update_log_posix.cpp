// update_log_posix.cpp: the log file with open(O_APPEND), one write per line and fsync, a cut line taken back; the host name and the clock.
#include "update_log.h"

#include "log_lock_wait.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What fsync says of a file that is no disk file (a terminal, /dev/null): nothing to wait for.
bool NothingToSync(int nErrno)
{
    return nErrno == EINVAL || nErrno == ENOTSUP || nErrno == EROFS;
}

// True when the disk file behind nFd ends in the middle of a line: another writer was cut short
// there. A file that cannot be read back (opened for writing only, a terminal) is taken as whole.
bool EndsInsideALine(int nFd)
{
    struct stat status;
    if (fstat(nFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
        return false;
    char cLast = '\n';
    return pread(nFd, &cLast, 1, status.st_size - 1) == 1 && cLast != '\n';
}

// Takes back the nWritten bytes of a line that this write left unfinished at the end of the
// file; bytes that another writer appended after them keep it as it is.
void TakeBackFragment(int nFd, size_t nWritten)
{
    struct stat status;
    const off_t nEnd = lseek(nFd, 0, SEEK_CUR);
    if (nWritten == 0 || nEnd < 0 || fstat(nFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != nEnd)
        return;
    if (ftruncate(nFd, nEnd - static_cast<off_t>(nWritten)) == 0)
        fsync(nFd);
}

// One try at the lock that every program logging here takes while it appends, so that none sees
// the file end inside a line that another is still writing. A file system without locks refuses
// it otherwise than as busy: the record goes on without it.
LockTry TryAppendLock(int nFd)
{
    if (flock(nFd, LOCK_EX | LOCK_NB) == 0)
        return LockTry::Taken;
    return errno == EWOULDBLOCK || errno == EINTR ? LockTry::Busy : LockTry::Unsupported;
}

// Lets go of the lock, if it was taken, once the record is appended.
class CAppendLock {
public:
    CAppendLock(int nFd, bool bTaken) : m_nFd(bTaken ? nFd : -1) {}
    ~CAppendLock()
    {
        if (m_nFd >= 0)
            flock(m_nFd, LOCK_UN);
    }
    CAppendLock(const CAppendLock&) = delete;
    CAppendLock& operator=(const CAppendLock&) = delete;

private:
    int m_nFd;
};

}  // namespace

CUpdateLog::~CUpdateLog()
{
    if (m_nFile >= 0)
        close(static_cast<int>(m_nFile));
}

bool CUpdateLog::Open(const std::string& strPath, std::string* pstrError)
{
    // Read as well, to see how the file ends; a file that only lets us write is still a log. A
    // FIFO is written only: that no program reads it fails at once, rather than holding the run
    // (or, read by this program itself, swallowing the records). The records are then written
    // as to any file.
    int nFd = open(strPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (nFd < 0 && errno == EACCES)
        nFd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat status;
    if (nFd >= 0 && fstat(nFd, &status) == 0 && S_ISFIFO(status.st_mode) && (fcntl(nFd, F_GETFL) & O_ACCMODE) == O_RDWR) {
        close(nFd);
        nFd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    }
    const int nFlags = nFd < 0 ? -1 : fcntl(nFd, F_GETFL);
    if (nFlags < 0 || fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) != 0) {
        *pstrError = std::strerror(errno);
        if (nFd >= 0)
            close(nFd);
        return false;
    }
    m_nFile = nFd;
    return true;
}

bool CUpdateLog::Append(const std::string& strLine, std::string* pstrError, const std::function<bool()>& runEnds)
{
    // Another thread of this process shares the descriptor, and so its lock: it waits here too.
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    const int nFd = static_cast<int>(m_nFile);
    const LockWait wait = WaitForLogLock(&lock, [nFd] { return TryAppendLock(nFd); }, runEnds);
    if (wait == LockWait::RunEnded || wait == LockWait::GaveUp) {
        *pstrError = LockWaitFailure(wait);
        return false;
    }
    {
        CAppendLock appending(nFd, wait == LockWait::Taken);
        // A record starts a line of its own, whatever another writer left unfinished.
        const std::string strRecord = EndsInsideALine(nFd) ? "\n" + strLine : strLine;
        size_t nDone = 0;
        while (nDone < strRecord.size()) {
            ssize_t nWritten = write(nFd, strRecord.data() + nDone, strRecord.size() - nDone);
            if (nWritten < 0 && errno == EINTR)
                continue;
            if (nWritten <= 0) {
                const int nErrno = nWritten < 0 ? errno : EIO;
                TakeBackFragment(nFd, nDone);
                *pstrError = std::strerror(nErrno);
                return false;
            }
            nDone += static_cast<size_t>(nWritten);
        }
    }
    if (fsync(nFd) != 0 && !NothingToSync(errno)) {
        *pstrError = std::strerror(errno);
        return false;
    }
    return true;
}

std::string HostName()
{
    char szName[256] = {};
    if (gethostname(szName, sizeof szName - 1) != 0)
        return std::string();
    return szName;
}

uint64_t UtcMillisecondsNow()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}
