// posix_handle.h: the object behind a serial HANDLE of the POSIX layer, and the table of live ones.
#ifndef PELMORA_POSIX_HANDLE_H
#define PELMORA_POSIX_HANDLE_H

#include "win32.h"

#include <termios.h>

namespace posix_platform {

struct SerialHandle {
    int nFd;                // opened non-blocking: every wait goes through poll
    bool bPseudoTerminal;   // no modem lines and no line speed to set
    COMMTIMEOUTS timeouts;  // as the last SetCommTimeouts gave them; all zero until then
    termios settingsBefore;  // the line's settings before the open, put back at the close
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

}  // namespace posix_platform

#endif
