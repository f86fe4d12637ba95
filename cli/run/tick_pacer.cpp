// tick_pacer.cpp: the schedule of the 10 ms timer, on the performance counter.
#include "tick_pacer.h"

#include "precise_clock.h"

namespace {

const uint64_t US_PER_MS = 1000;

}  // namespace

CTickPacer::CTickPacer(DWORD dwPeriodMs) : m_ullPeriodUs(dwPeriodMs * US_PER_MS), m_bTicked(false), m_ullNextDueUs(0)
{
}

uint64_t CTickPacer::TimeToNextTick() const
{
    if (!m_bTicked)
        return 0;
    uint64_t ullNow = PreciseMicroseconds();
    return ullNow >= m_ullNextDueUs ? 0 : m_ullNextDueUs - ullNow;
}

void CTickPacer::MarkTickStart()
{
    uint64_t ullNow = PreciseMicroseconds();
    if (!m_bTicked) {
        m_bTicked = true;
        m_ullNextDueUs = ullNow;
    }
    // The first grid point after now: one period on for a tick on time, the one after the
    // points that passed for a late one.
    if (ullNow >= m_ullNextDueUs)
        m_ullNextDueUs += ((ullNow - m_ullNextDueUs) / m_ullPeriodUs + 1) * m_ullPeriodUs;
}

void CTickPacer::WaitForNextTick()
{
    // Whatever a sleep's rounding, no tick starts before the clock says it is due.
    for (uint64_t ullWait = TimeToNextTick(); ullWait > 0; ullWait = TimeToNextTick())
        Sleep(static_cast<DWORD>(ullWait / US_PER_MS));
    MarkTickStart();
}
