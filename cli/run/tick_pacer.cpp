// tick_pacer.cpp: the schedule of the 10 ms timer, on the platform's tick count.
#include "tick_pacer.h"

CTickPacer::CTickPacer(DWORD dwPeriodMs) : m_dwPeriodMs(dwPeriodMs), m_bTicked(false), m_dwLastStart(0)
{
}

DWORD CTickPacer::TimeToNextTick() const
{
    if (!m_bTicked)
        return 0;
    // Unsigned difference: right across the wrap of the tick count after 49.7 days.
    DWORD dwElapsed = GetTickCount() - m_dwLastStart;
    return dwElapsed >= m_dwPeriodMs ? 0 : m_dwPeriodMs - dwElapsed;
}

void CTickPacer::MarkTickStart()
{
    m_dwLastStart = GetTickCount();
    m_bTicked = true;
}

void CTickPacer::WaitForNextTick()
{
    // Whatever a sleep's rounding, no tick starts before the tick count says it is due.
    for (DWORD dwWait = TimeToNextTick(); dwWait > 0; dwWait = TimeToNextTick())
        Sleep(dwWait);
    MarkTickStart();
}
