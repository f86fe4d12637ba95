// sim_time.h: the simulated instrument's clock: milliseconds, and the time that never comes.
#ifndef ZR614_SIM_TIME_H
#define ZR614_SIM_TIME_H

#include <cstdint>

namespace zr614 {

typedef uint64_t Time;
const Time NEVER = ~static_cast<Time>(0);

}  // namespace zr614

#endif
