// serial_handle.cpp: the table of live serial handles of the POSIX and web layers, and the time-outs that each handle keeps.
#include "serial_handle.h"

#include "last_error.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_set>

namespace platform_common {

namespace {

std::mutex g_tableLock;

std::unordered_set<HANDLE>& LiveHandles()
{
    static std::unordered_set<HANDLE> handles;
    return handles;
}

}  // namespace

bool RegisterHandle(SerialHandle* pHandle)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    try {
        LiveHandles().insert(pHandle);
    } catch (const std::bad_alloc&) {
        Fail(ERROR_NOT_ENOUGH_MEMORY, ENOMEM);
        return false;
    }
    return true;
}

SerialHandle* LookUpHandle(HANDLE h)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    if (LiveHandles().count(h) == 0) {
        Fail(ERROR_INVALID_HANDLE, EBADF);
        return nullptr;
    }
    return static_cast<SerialHandle*>(h);
}

SerialHandle* UnregisterHandle(HANDLE h)
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    if (LiveHandles().erase(h) == 0) {
        Fail(ERROR_INVALID_HANDLE, EBADF);
        return nullptr;
    }
    return static_cast<SerialHandle*>(h);
}

void ForEachLiveHandle(void (*pfnEach)(SerialHandle& handle))
{
    std::lock_guard<std::mutex> guard(g_tableLock);
    for (HANDLE h : LiveHandles())
        pfnEach(*static_cast<SerialHandle*>(h));
}

}  // namespace platform_common

// Every read and write of a handle follows the time-outs last given to it.
BOOL SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts)
{
    platform_common::SerialHandle* pHandle = platform_common::LookUpHandle(hFile);
    if (pHandle == nullptr)
        return FALSE;
    if (lpCommTimeouts == nullptr)
        return platform_common::Fail(ERROR_INVALID_PARAMETER, EINVAL);
    pHandle->timeouts = *lpCommTimeouts;
    return TRUE;
}
