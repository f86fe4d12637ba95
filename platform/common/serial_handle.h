// serial_handle.h: the object behind a serial HANDLE of the POSIX and web layers, and the table of live ones.
#ifndef PELMORA_SERIAL_HANDLE_H
#define PELMORA_SERIAL_HANDLE_H

#include "win32.h"

namespace platform_common {

// A layer whose lines need more derives its handle from this one and registers only those.
struct SerialHandle {
    int nFd = -1;             // the line's descriptor: the system's, or the page's number for its port
    COMMTIMEOUTS timeouts{};  // as the last SetCommTimeouts gave them; all zero until then
};

// Makes pHandle a live HANDLE. False (and ERROR_NOT_ENOUGH_MEMORY) when the table cannot grow;
// the caller still owns pHandle then.
bool RegisterHandle(SerialHandle* pHandle);

// The live object behind h, or nullptr with ERROR_INVALID_HANDLE recorded. Handles that were never
// ours or are already closed are refused without being dereferenced.
SerialHandle* LookUpHandle(HANDLE h);

// Takes h out of the table and hands its object to the caller, or nullptr as LookUpHandle.
SerialHandle* UnregisterHandle(HANDLE h);

// Calls pfnEach for every live handle, under the table's lock.
void ForEachLiveHandle(void (*pfnEach)(SerialHandle& handle));

}  // namespace platform_common

#endif
