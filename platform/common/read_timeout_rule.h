// read_timeout_rule.h: when a serial read gives up, by the rule of the Windows read time-outs; the
// POSIX, web and virtual serial calls all read by it.
//
// A read of n bytes ends when n bytes have come, when more than ReadIntervalTimeout passes between
// two bytes (the gap counts only once the first byte has come), or when ReadTotalTimeoutMultiplier
// * n + ReadTotalTimeoutConstant has passed since the read began. A zero interval, or a zero
// multiplier with a zero constant, leaves that limit out: with all three zero the read waits until
// its n bytes have come. An interval of 0xFFFFFFFF with no total limit takes what is waiting and
// returns at once; with a multiplier of 0xFFFFFFFF too and a constant below it, the read returns as
// soon as any byte is there, or after the constant with none. Times are microseconds of a
// monotonic clock.
#ifndef PELMORA_READ_TIMEOUT_RULE_H
#define PELMORA_READ_TIMEOUT_RULE_H

#include "win32.h"

#include <cstdint>

namespace platform_common {

class ReadTimeoutRule {
public:
    ReadTimeoutRule(const COMMTIMEOUTS& timeouts, DWORD dwBytes, uint64_t qwStartUs);

    // Bytes came at qwNowUs: the gap to the next one counts from here.
    void BytesArrived(uint64_t qwNowUs);
    // Whether the read has to end at qwNowUs with what it has.
    bool Expired(uint64_t qwNowUs) const;
    // How long to wait in poll from qwNowUs: milliseconds up to the nearer limit, rounded up so as
    // not to wake before it; -1 when no limit applies.
    int PollTimeoutMs(uint64_t qwNowUs) const;

private:
    uint64_t Deadline() const;

    uint64_t m_qwTotalDeadlineUs;
    uint64_t m_qwIntervalUs;  // 0: no interval limit
    uint64_t m_qwLastByteUs;
    bool m_bByteSeen;
    bool m_bFirstBytesEnd;  // the read ends with the first bytes that come
};

}  // namespace platform_common

#endif
