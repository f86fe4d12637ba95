// tick_pacer.h: CTickPacer, the schedule of the 10 ms timer that drives the frame transfer.
#ifndef PELMORA_TICK_PACER_H
#define PELMORA_TICK_PACER_H

#include "win32.h"

#include <cstdint>

// Ticks are due on a fixed grid: tick k at the first tick's start plus k periods, so that neither
// a late wake-up nor the rounding of a sleep to whole milliseconds carries over to the ticks after
// it. A tick that comes late (its work or the wake-up took past its time) starts at once, and
// only the one: the grid points that passed meanwhile are not made up in a burst, and the next
// tick is due at the next grid point, as a periodic window timer's coalesced message comes. Each
// tick sends a frame and waits for its answer, so no two frames go out without the answer between
// them. A sleep counts whole milliseconds, and the work of a tick does not end on one: the last
// fraction of a millisecond before a tick passes in Sleep(0), which gives up the processor to
// whatever else is ready, so that the tick starts on its time rather than a varying fraction
// after it. The clock is the performance counter in microseconds (precise_clock.h), not the tick
// count, which on a PC would make every tick last 15.6 ms and the transfer half as long again. It
// runs on the virtual clock of the tests as well as on the real one.
class CTickPacer {
public:
    explicit CTickPacer(DWORD dwPeriodMs);

    // Microseconds until the next tick is due, 0 when it is due now; the first tick is due at once.
    uint64_t TimeToNextTick() const;
    // Notes that a tick starts now, and sets the next one's time on the grid.
    void MarkTickStart();
    // Sleeps until the next tick is due, then notes its start.
    void WaitForNextTick();

private:
    uint64_t m_ullPeriodUs;
    bool m_bTicked;
    uint64_t m_ullNextDueUs;
};

#endif
