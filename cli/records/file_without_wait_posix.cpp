// file_without_wait_posix.cpp: the transcript file opened with O_NONBLOCK, which is then dropped for its writes.
#include "file_without_wait.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::FILE* CreateWithoutWaiting(const std::string& strPath)
{
    const int nFd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (nFd < 0)
        return nullptr;
    const int nFlags = fcntl(nFd, F_GETFL);
    std::FILE* pFile = nFlags >= 0 && fcntl(nFd, F_SETFL, nFlags & ~O_NONBLOCK) == 0 ? fdopen(nFd, "w") : nullptr;
    if (!pFile) {
        const int nErrno = errno;
        close(nFd);
        errno = nErrno;
    }
    return pFile;
}
