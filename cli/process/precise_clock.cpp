// precise_clock.cpp: the performance counter in milliseconds and microseconds, on the platform's calls.
#include "precise_clock.h"

#include "win32.h"

namespace {

const uint64_t MS_PER_SECOND = 1000;
const uint64_t US_PER_SECOND = 1000000;

uint64_t CounterFrequency()
{
    LARGE_INTEGER frequency;
    // Never 0 on a system that runs the program; 1 keeps the division defined regardless.
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 1;
    return static_cast<uint64_t>(frequency.QuadPart);
}

uint64_t CounterIn(uint64_t ullUnitsPerSecond)
{
    static const uint64_t ullFrequency = CounterFrequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ullCounts = static_cast<uint64_t>(now.QuadPart);
    // In two parts, so that counts times the units never overflows, however long the machine has run.
    return ullCounts / ullFrequency * ullUnitsPerSecond + ullCounts % ullFrequency * ullUnitsPerSecond / ullFrequency;
}

}  // namespace

uint64_t PreciseMilliseconds()
{
    return CounterIn(MS_PER_SECOND);
}

uint64_t PreciseMicroseconds()
{
    return CounterIn(US_PER_SECOND);
}
