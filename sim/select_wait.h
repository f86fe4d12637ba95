// select_wait.h: select's time-out for a wake-up on the line's nanosecond clock.
#ifndef ZR614_SELECT_WAIT_H
#define ZR614_SELECT_WAIT_H

#include "line_model.h"

#include <sys/select.h>

namespace zr614 {

// A wait to the microsecond, rounded up so that no byte goes before it is due; nullptr (no
// limit) when wake is LINE_NEVER.
timeval* WaitUntil(LineTime wake, LineTime now, timeval* pWait);

}  // namespace zr614

#endif
