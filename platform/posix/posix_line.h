// posix_line.h: PosixLine, the serial handle of the POSIX layer: a terminal device with the settings it had before the open.
#ifndef PELMORA_POSIX_LINE_H
#define PELMORA_POSIX_LINE_H

#include "serial_handle.h"
#include "uucp_lock.h"

#include <termios.h>

namespace posix_platform {

struct PosixLine : platform_common::SerialHandle {
    bool bPseudoTerminal = false;  // no modem lines and no line speed to set
    termios settingsBefore{};      // the line's settings before the open, put back at the close
    SLockFile lockFile;            // the UUCP lock file taken for the device; no path when none was
};

// The live line behind h, or nullptr as LookUpHandle. This layer registers no other handle.
inline PosixLine* LookUpLine(HANDLE h)
{
    return static_cast<PosixLine*>(platform_common::LookUpHandle(h));
}

}  // namespace posix_platform

#endif
