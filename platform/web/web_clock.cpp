// web_clock.cpp: GetTickCount, the performance counter and Sleep over performance.now() and an awaited timer.
#include "win32.h"

#include <emscripten.h>

#include <cmath>

namespace {

const double TICK_RANGE = 4294967296.0;
const double MICROSECONDS_PER_MILLISECOND = 1000.0;
const LONGLONG MICROSECONDS_PER_SECOND = 1000000;

// The timer's promise resolves on a later turn of the event loop, so the page stays live while
// the engine pauses: it paints, takes clicks, and the port's reader fills its queue.
EM_ASYNC_JS(void, AwaitTimer, (unsigned int ms), { await new Promise((resolve) => Module.preciseTimeout(resolve, ms)); });

}  // namespace

// Like the Windows tick count it wraps to 0 after 2^32 ms, some 49.7 days.
DWORD GetTickCount()
{
    return static_cast<DWORD>(std::fmod(std::floor(emscripten_get_now()), TICK_RANGE));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(std::floor(emscripten_get_now() * MICROSECONDS_PER_MILLISECOND));
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    lpFrequency->QuadPart = MICROSECONDS_PER_SECOND;
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    AwaitTimer(dwMilliseconds);
}
