// output_schedule.cpp: the time-ordered bytes of the instrument and its endless stream.
#include "output_schedule.h"

#include <algorithm>
#include <cassert>

namespace zr614 {

// Merges two sources into one time-ordered run of bytes: a deque of finite entries kept sorted by
// due time, and one repeating pattern of which only the position and next due time are stored.
// NextTime gives the earlier of the two fronts and Take consumes that same front, so a caller asks
// NextTime before each Take.
void OutputSchedule::Add(Time at, const std::string& bytes, Time gapMs)
{
    for (char c : bytes) {
        Entry entry{at, static_cast<uint8_t>(c)};
        // Answers nearly always come after everything already scheduled.
        if (m_entries.empty() || m_entries.back().at <= at)
            m_entries.push_back(entry);
        else
            m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), entry,
                                              [](const Entry& a, const Entry& b) { return a.at < b.at; }),
                             entry);
        at += gapMs;
    }
}

void OutputSchedule::StartStream(Time from, Time gapMs, const std::vector<uint8_t>& pattern)
{
    if (pattern.empty())
        return;
    m_streamPattern = pattern;
    m_nStreamPos = 0;
    m_streamNext = from;
    // A gap of 0 would leave m_streamNext standing still, and a caller that takes every byte due
    // by now would never finish.
    m_streamGap = std::max<Time>(gapMs, 1);
}

Time OutputSchedule::NextTime() const
{
    Time entryNext = m_entries.empty() ? NEVER : m_entries.front().at;
    return std::min(entryNext, m_streamNext);
}

uint8_t OutputSchedule::Take()
{
    assert(NextTime() != NEVER);
    // On a tie the finite byte goes first and the stream's byte waits. Without a stream
    // m_streamNext is NEVER, so every entry passes this test.
    if (!m_entries.empty() && m_entries.front().at <= m_streamNext) {
        uint8_t by = m_entries.front().by;
        m_entries.pop_front();
        return by;
    }
    uint8_t by = m_streamPattern[m_nStreamPos];
    m_nStreamPos = (m_nStreamPos + 1) % m_streamPattern.size();
    m_streamNext += m_streamGap;
    return by;
}

}  // namespace zr614
