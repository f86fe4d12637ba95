// tick_pacer.h: CTickPacer, the schedule of the 10 ms timer that drives the frame transfer.
#ifndef PELMORA_TICK_PACER_H
#define PELMORA_TICK_PACER_H

#include "win32.h"

#include <cstdint>

// A tick is due one period after the start of the last one. Periods that pass while a tick works
// are not made up: a late tick follows at once and the schedule goes on from its start, as a
// window timer does. The clock is the performance counter (precise_clock.h), not the tick count,
// which on a PC would make every tick last 15.6 ms and the transfer half as long again. It runs on
// the virtual clock of the tests as well as on the real one.
class CTickPacer {
public:
    explicit CTickPacer(DWORD dwPeriodMs);

    // Milliseconds until the next tick is due, 0 when it is due now; the first tick is due at once.
    DWORD TimeToNextTick() const;
    // Notes that a tick starts now.
    void MarkTickStart();
    // Sleeps until the next tick is due, then notes its start.
    void WaitForNextTick();

private:
    uint64_t m_ullPeriodMs;
    bool m_bTicked;
    uint64_t m_ullLastStart;
};

#endif
