// precise_clock.h: the performance counter in milliseconds and microseconds, for the schedule of the ticks and the times of a transcript.
#ifndef PELMORA_PRECISE_CLOCK_H
#define PELMORA_PRECISE_CLOCK_H

#include <cstdint>

// Time since an arbitrary start. The tick count of a PC moves in steps of 15.6 ms whatever the
// timer resolution a program asks for, too coarse for a 10 ms schedule or for the time an answer
// took; the performance counter is not, and never wraps.
uint64_t PreciseMilliseconds();
// Finer than a millisecond, so that a schedule kept on it loses nothing to rounding.
uint64_t PreciseMicroseconds();

#endif
