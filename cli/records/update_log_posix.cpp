// update_log_posix.cpp: the log file with open(O_APPEND), one write per line and fsync; the host name and the clock.
#include "update_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What fsync says of a file that is no disk file (a terminal, /dev/null): nothing to wait for.
bool NothingToSync(int nErrno)
{
    return nErrno == EINVAL || nErrno == ENOTSUP || nErrno == EROFS;
}

}  // namespace

CUpdateLog::~CUpdateLog()
{
    if (m_nFile >= 0)
        close(static_cast<int>(m_nFile));
}

bool CUpdateLog::Open(const std::string& strPath, std::string* pstrError)
{
    int nFd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (nFd < 0) {
        *pstrError = std::strerror(errno);
        return false;
    }
    m_nFile = nFd;
    return true;
}

bool CUpdateLog::Append(const std::string& strLine, std::string* pstrError)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int nFd = static_cast<int>(m_nFile);
    ssize_t nWritten;
    do
        nWritten = write(nFd, strLine.data(), strLine.size());
    while (nWritten < 0 && errno == EINTR);
    if (nWritten < 0) {
        *pstrError = std::strerror(errno);
        return false;
    }
    if (static_cast<size_t>(nWritten) != strLine.size()) {
        *pstrError = "only " + std::to_string(nWritten) + " of " + std::to_string(strLine.size()) +
                     " bytes written";
        return false;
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
