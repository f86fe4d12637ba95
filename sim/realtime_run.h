// realtime_run.h: the instrument in real time, behind the pseudo-terminal.
#ifndef ZR614_REALTIME_RUN_H
#define ZR614_REALTIME_RUN_H

#include "instrument.h"
#include "pseudo_terminal.h"

namespace zr614 {

enum class RunEnd {
    LineClosed,  // the updater closed the device after it had sent something
    HungUp,      // the instrument hung up; the master is closed
    TimedOut,
    Stopped,     // SIGINT or SIGTERM
    Failed,      // poll failed
};

// Feeds the instrument what arrives on the master, timed in ms since the run began, and writes the
// instrument's bytes when they are due, until the run ends. nStopFd becomes readable on a stop.
// timeoutMs 0 sets no limit.
RunEnd RunInRealTime(PseudoTerminal& terminal, Instrument& instrument, Time timeoutMs, int nStopFd);

const char* DescribeRunEnd(RunEnd end);

}  // namespace zr614

#endif
