// precise_clock.h: milliseconds on the performance counter, for the schedule of the ticks and the times of a transcript.
#ifndef PELMORA_PRECISE_CLOCK_H
#define PELMORA_PRECISE_CLOCK_H

#include <cstdint>

// Milliseconds since an arbitrary start, to the millisecond. The tick count of a PC moves in
// steps of 15.6 ms whatever the timer resolution a program asks for, too coarse for a 10 ms
// schedule or for the time an answer took; the performance counter is not, and never wraps.
uint64_t PreciseMilliseconds();

#endif
