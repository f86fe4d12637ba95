// realtime_run.h: the instrument in real time, behind the pseudo-terminal.
#ifndef ZR614_REALTIME_RUN_H
#define ZR614_REALTIME_RUN_H

#include "line_model.h"
#include "pseudo_terminal.h"

#include <chrono>
#include <string>

namespace zr614 {

enum class RunEnd {
    LineClosed,  // the updater closed the device after it had sent something
    HungUp,      // the instrument hung up; the master is closed
    TimedOut,
    Stopped,     // SIGINT or SIGTERM
    Failed,      // poll failed
};

// Every byte that crossed the line, in the order of each direction.
struct LineRecord {
    std::string received;
    std::string sent;
};

// Feeds the line what arrives on the master, timed since `origin` (the start of the whole run, so
// that sessions follow each other on one clock), and writes the bytes that the line brings to the
// host when they are due, until the session ends. nStopFd becomes readable on a stop. timeoutMs 0
// sets no limit. The bytes go to *pRecord unless it is nullptr.
RunEnd RunInRealTime(PseudoTerminal& terminal, CLineModel& line, std::chrono::steady_clock::time_point origin,
                     Time timeoutMs, int nStopFd, LineRecord* pRecord);

const char* DescribeRunEnd(RunEnd end);

}  // namespace zr614

#endif
