// read_timeout_rule.cpp: the deadlines of one serial read.
#include "read_timeout_rule.h"

#include <climits>

namespace platform_common {

namespace {

// Turns a COMMTIMEOUTS into one deadline for a read, in microseconds on the caller's clock. The
// constructor fixes the total deadline and the interval; the reader reports data through
// BytesArrived, and Expired and PollTimeoutMs both work from Deadline, which is computed afresh on
// each call. NO_DEADLINE stands for waiting without limit.
const uint64_t NO_DEADLINE = UINT64_MAX;
const DWORD MAXDWORD_TIMEOUT = 0xFFFFFFFFu;
const uint64_t US_PER_MS = 1000;

// Sums that would pass the end of the clock mean no limit in any lifetime.
uint64_t SaturatingAdd(uint64_t qwA, uint64_t qwB)
{
    // Compares against the room left, since the sum itself could wrap round to an early deadline.
    return qwA > NO_DEADLINE - qwB ? NO_DEADLINE : qwA + qwB;
}

uint64_t MillisecondsToUs(uint64_t qwMs)
{
    return qwMs > NO_DEADLINE / US_PER_MS ? NO_DEADLINE : qwMs * US_PER_MS;
}

}  // namespace

ReadTimeoutRule::ReadTimeoutRule(const COMMTIMEOUTS& timeouts, DWORD dwBytes, uint64_t qwStartUs)
    : m_qwTotalDeadlineUs(NO_DEADLINE),
      m_qwIntervalUs(MillisecondsToUs(timeouts.ReadIntervalTimeout)),
      m_qwLastByteUs(qwStartUs),
      m_bByteSeen(false),
      m_bFirstBytesEnd(false)
{
    // This combination of values means: return as soon as any bytes are there, otherwise wait up
    // to the constant.
    if (timeouts.ReadIntervalTimeout == MAXDWORD_TIMEOUT && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD_TIMEOUT &&
        timeouts.ReadTotalTimeoutConstant != 0 && timeouts.ReadTotalTimeoutConstant != MAXDWORD_TIMEOUT) {
        m_bFirstBytesEnd = true;
        m_qwIntervalUs = 0;
        m_qwTotalDeadlineUs = SaturatingAdd(qwStartUs, MillisecondsToUs(timeouts.ReadTotalTimeoutConstant));
        return;
    }
    bool bHasTotal = timeouts.ReadTotalTimeoutMultiplier != 0 || timeouts.ReadTotalTimeoutConstant != 0;
    if (bHasTotal) {
        // Both factors are 32 bits wide, so the product and the sum in milliseconds fit in 64 bits.
        uint64_t qwTotalMs = static_cast<uint64_t>(timeouts.ReadTotalTimeoutMultiplier) * dwBytes +
                             timeouts.ReadTotalTimeoutConstant;
        // A multiplier of 2, 10 bytes and a constant of 50 give 70 ms, so the deadline is 70000 us
        // after the start.
        m_qwTotalDeadlineUs = SaturatingAdd(qwStartUs, MillisecondsToUs(qwTotalMs));
    } else if (timeouts.ReadIntervalTimeout == MAXDWORD_TIMEOUT) {
        // The maximal interval with no total asks for what is already there, so the deadline is
        // the start itself.
        m_qwTotalDeadlineUs = qwStartUs;
    }
}

void ReadTimeoutRule::BytesArrived(uint64_t qwNowUs)
{
    m_qwLastByteUs = qwNowUs;
    m_bByteSeen = true;
}

uint64_t ReadTimeoutRule::Deadline() const
{
    if (m_bFirstBytesEnd && m_bByteSeen)
        return m_qwLastByteUs;
    // The interval limits the gap between bytes, so it does not run before the first one; an
    // interval of 0 sets no such limit.
    if (!m_bByteSeen || m_qwIntervalUs == 0)
        return m_qwTotalDeadlineUs;
    uint64_t qwIntervalDeadlineUs = SaturatingAdd(m_qwLastByteUs, m_qwIntervalUs);
    return qwIntervalDeadlineUs < m_qwTotalDeadlineUs ? qwIntervalDeadlineUs : m_qwTotalDeadlineUs;
}

bool ReadTimeoutRule::Expired(uint64_t qwNowUs) const
{
    uint64_t qwDeadlineUs = Deadline();
    return qwDeadlineUs != NO_DEADLINE && qwNowUs >= qwDeadlineUs;
}

int ReadTimeoutRule::PollTimeoutMs(uint64_t qwNowUs) const
{
    uint64_t qwDeadlineUs = Deadline();
    if (qwDeadlineUs == NO_DEADLINE)
        return -1;
    if (qwNowUs >= qwDeadlineUs)
        return 0;
    // Rounded up: with 1500 us left the wait is 2 ms. Rounding down would give 0 in the last
    // millisecond and make the caller spin until the deadline.
    uint64_t qwWaitMs = (qwDeadlineUs - qwNowUs + US_PER_MS - 1) / US_PER_MS;
    return qwWaitMs > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(qwWaitMs);
}

}  // namespace platform_common
