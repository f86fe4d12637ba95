// file_without_wait_windows.cpp: on Windows a named pipe's path opens at once or fails: fopen waits for nothing.
#include "file_without_wait.h"

std::FILE* CreateWithoutWaiting(const std::string& strPath)
{
    return std::fopen(strPath.c_str(), "w");
}
