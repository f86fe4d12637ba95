// tick_pacer.cpp: the schedule of the 10 ms timer, on the performance counter.
#include "tick_pacer.h"

#include "precise_clock.h"

CTickPacer::CTickPacer(DWORD dwPeriodMs) : m_ullPeriodMs(dwPeriodMs), m_bTicked(false), m_ullLastStart(0)
{
}

DWORD CTickPacer::TimeToNextTick() const
{
    if (!m_bTicked)
        return 0;
    uint64_t ullElapsed = PreciseMilliseconds() - m_ullLastStart;
    return ullElapsed >= m_ullPeriodMs ? 0 : static_cast<DWORD>(m_ullPeriodMs - ullElapsed);
}

void CTickPacer::MarkTickStart()
{
    m_ullLastStart = PreciseMilliseconds();
    m_bTicked = true;
}

void CTickPacer::WaitForNextTick()
{
    // Whatever a sleep's rounding, no tick starts before the clock says it is due.
    for (DWORD dwWait = TimeToNextTick(); dwWait > 0; dwWait = TimeToNextTick())
        Sleep(dwWait);
    MarkTickStart();
}
