// clock_posix.cpp: GetTickCount, the performance counter and Sleep over the monotonic clock and nanosleep.
#include "monotonic_clock.h"

#include "win32.h"

#include <cerrno>
#include <ctime>

namespace posix_platform {

uint64_t MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace posix_platform

// Like the Windows tick count it wraps to 0 after 2^32 ms, some 49.7 days.
DWORD GetTickCount()
{
    return static_cast<DWORD>(posix_platform::MonotonicMicroseconds() / 1000u);
}

namespace {

const LONGLONG MICROSECONDS_PER_SECOND = 1000000;

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(posix_platform::MonotonicMicroseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    lpFrequency->QuadPart = MICROSECONDS_PER_SECOND;
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    timespec wanted;
    wanted.tv_sec = static_cast<time_t>(dwMilliseconds / 1000u);
    wanted.tv_nsec = static_cast<long>(dwMilliseconds % 1000u) * 1000000L;
    timespec left;
    // A signal cuts nanosleep short and leaves the rest of the time in `left`.
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR)
        wanted = left;
}
