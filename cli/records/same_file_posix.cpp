// same_file_posix.cpp: one file by device and inode, or by the path that realpath gives of its directory.
#include "same_file.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows before it gives up (ELOOP).
const int MOST_LINKS = 40;

std::string DirectoryOf(const std::string& strPath)
{
    std::string::size_type nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    return nSlash == 0 ? "/" : strPath.substr(0, nSlash);
}

std::string NameOf(const std::string& strPath)
{
    std::string::size_type nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// The path that opening strPath for writing would reach: each link followed, also one that
// points to a file not made yet, and the directory resolved; the path as it is when the
// directory is not there.
std::string ResolvedPath(std::string strPath)
{
    for (int i = 0; i < MOST_LINKS; ++i) {
        char szTarget[PATH_MAX];
        ssize_t nLength = readlink(strPath.c_str(), szTarget, sizeof szTarget - 1);
        if (nLength < 0)
            break;
        std::string strTarget(szTarget, static_cast<size_t>(nLength));
        strPath = strTarget[0] == '/' ? strTarget : DirectoryOf(strPath) + "/" + strTarget;
    }
    char szDirectory[PATH_MAX];
    if (!realpath(DirectoryOf(strPath).c_str(), szDirectory))
        return strPath;
    const std::string strDirectory = szDirectory;
    return (strDirectory == "/" ? "" : strDirectory) + "/" + NameOf(strPath);
}

}  // namespace

bool SameFile(const std::string& strFirst, const std::string& strSecond)
{
    struct stat first;
    struct stat second;
    bool bFirst = stat(strFirst.c_str(), &first) == 0;
    bool bSecond = stat(strSecond.c_str(), &second) == 0;
    if (bFirst && bSecond)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (bFirst != bSecond)
        return false;
    return ResolvedPath(strFirst) == ResolvedPath(strSecond);
}
