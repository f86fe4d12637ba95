// monotonic_clock.h: the clock that serial time-outs and the tick count are measured on.
#ifndef PELMORA_MONOTONIC_CLOCK_H
#define PELMORA_MONOTONIC_CLOCK_H

#include <cstdint>

namespace posix_platform {

// Microseconds of CLOCK_MONOTONIC: unaffected by changes to the wall-clock time.
uint64_t MonotonicMicroseconds();

}  // namespace posix_platform

#endif
