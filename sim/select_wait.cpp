// select_wait.cpp: a line time turned into select's timeval.
#include "select_wait.h"

#include <algorithm>
#include <climits>

namespace zr614 {

namespace {

// Converts an absolute wake-up time into the relative time-out that select takes.
const LineTime NS_PER_US = 1000;
const LineTime US_PER_S = 1000000;

}  // namespace

timeval* WaitUntil(LineTime wake, LineTime now, timeval* pWait)
{
    if (wake == LINE_NEVER)
        return nullptr;
    // With 1 ns to go this gives (1 + 999) / 1000 = 1 us; a wake-up already reached gives 0, so
    // select returns at once.
    LineTime nUs = wake <= now ? 0 : (wake - now + NS_PER_US - 1) / NS_PER_US;
    pWait->tv_sec = static_cast<time_t>(std::min<LineTime>(nUs / US_PER_S, INT_MAX));
    pWait->tv_usec = static_cast<suseconds_t>(nUs % US_PER_S);
    return pWait;
}

}  // namespace zr614
