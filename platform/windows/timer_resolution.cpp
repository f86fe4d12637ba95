// timer_resolution.cpp: the system's timer resolution through the multimedia timer calls.
#include "timer_resolution.h"

#include <windows.h>
#include <timeapi.h>

namespace {

const UINT FINE_RESOLUTION_MS = 1;

}  // namespace

CTimerResolution::~CTimerResolution()
{
    End();
}

void CTimerResolution::Begin()
{
    if (!m_bHeld && timeBeginPeriod(FINE_RESOLUTION_MS) == TIMERR_NOERROR)
        m_bHeld = true;
}

void CTimerResolution::End()
{
    if (m_bHeld) {
        timeEndPeriod(FINE_RESOLUTION_MS);
        m_bHeld = false;
    }
}
