// tick_pacer.h: CTickPacer, the schedule of the 10 ms timer that drives the frame transfer.
#ifndef PELMORA_TICK_PACER_H
#define PELMORA_TICK_PACER_H

#include "win32.h"

// A tick is due one period after the start of the last one. Periods that pass while a tick works
// are not made up: a late tick follows at once and the schedule goes on from its start, as a
// window timer does. The clock is the platform's tick count, so that the schedule runs on the
// virtual clock of the tests as well as on the real one.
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
    DWORD m_dwPeriodMs;
    bool m_bTicked;
    DWORD m_dwLastStart;
};

#endif
