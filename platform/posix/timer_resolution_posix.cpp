// timer_resolution_posix.cpp: CTimerResolution on Linux and macOS, where there is nothing to hold: sleeps and poll time-outs keep their length to the millisecond.
#include "timer_resolution.h"

CTimerResolution::~CTimerResolution()
{
    End();
}

void CTimerResolution::Begin()
{
    m_bHeld = true;
}

void CTimerResolution::End()
{
    m_bHeld = false;
}
