// output_schedule.h: the bytes that the instrument will send, each with the time it is due.
#ifndef ZR614_OUTPUT_SCHEDULE_H
#define ZR614_OUTPUT_SCHEDULE_H

#include "sim_time.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zr614 {

// Bytes come out in time order; bytes due at the same time keep the order they were added in.
// Beside the finite bytes there may be one endless stream, generated as it is taken, so that an
// instrument that never stops sending needs no more memory than one that says nothing.
class OutputSchedule {
public:
    // Schedules the bytes: the first at `at`, each further one gapMs later.
    void Add(Time at, const std::string& bytes, Time gapMs = 0);
    // From `from` on, the pattern over and over, one byte every gapMs (at least 1), never ending.
    void StartStream(Time from, Time gapMs, const std::vector<uint8_t>& pattern);

    // The time of the next byte, NEVER when nothing is scheduled.
    Time NextTime() const;
    // Removes and returns the next byte; only when NextTime() is not NEVER.
    uint8_t Take();

private:
    struct Entry {
        Time at;
        uint8_t by;
    };
    std::deque<Entry> m_entries;

    std::vector<uint8_t> m_streamPattern;
    std::size_t m_nStreamPos = 0;
    Time m_streamNext = NEVER;
    Time m_streamGap = 1;
};

}  // namespace zr614

#endif
