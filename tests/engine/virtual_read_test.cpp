// virtual_read_test.cpp: the virtual line's ReadFile gives up when the Windows read time-outs say, by the rule that the POSIX and web calls use.
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks when ReadFile on the virtual line returns, and with how many bytes, for different mixes
// of interval, multiplier and constant. Each case starts at virtual time 0 with the peer's bytes
// already scheduled, so sendAt, readAt and endsAt are points on one clock. MAX is the value to
// which Windows gives a special meaning as a read interval or multiplier.
const DWORD MAX = 0xFFFFFFFFu;

struct SReadCase {
    const char* why;
    COMMTIMEOUTS timeouts;
    DWORD dwBytes;
    std::string bytes;  // sent by the instrument from sendAt on, one every gapMs
    vplat::Time sendAt;
    vplat::Time gapMs;
    vplat::Time readAt;  // when the read begins
    DWORD dwGot;         // what it gives back ...
    vplat::Time endsAt;  // ... and when
};

TEST(VirtualRead, EndsWhenTheTimeoutsSay)
{
    // Without MAX, a read that is still short ends at the earlier of two limits: the interval
    // after the last byte, or multiplier * bytes + constant. Four bytes under {200, 10, 100} get
    // 10 * 4 + 100 = 140 ms; they come at 0, 50, 100 and 150, so three are in.
    const SReadCase cases[] = {
        {"a one-byte read under 1 ms gives up after 2 ms", {1, 1, 1, 0, 0}, 1, "", 0, 0, 0, 0, 2},
        {"under 4000 ms after 8000 ms", {4000, 4000, 4000, 0, 0}, 1, "", 0, 0, 0, 0, 8000},
        {"the gap ends the read once bytes have come", {200, 200, 200, 0, 0}, 64, "abc", 0, 50, 0, 3, 300},
        {"the total ends it while bytes keep coming", {200, 10, 100, 0, 0}, 4, "abcd", 0, 50, 0, 3, 140},
        {"no time-out at all waits for every byte", {0, 0, 0, 0, 0}, 2, "ab", 500, 400, 0, 2, 900},
        {"a gap alone waits for the first byte", {50, 0, 0, 0, 0}, 4, "ab", 3000, 10, 0, 2, 3060},
        {"the largest gap without a total takes what is there at once", {MAX, 0, 0, 0, 0}, 4, "abc", 0, 10, 15, 2,
         15},
        {"... and nothing when nothing is there", {MAX, 0, 0, 0, 0}, 4, "a", 40, 0, 15, 0, 15},
        {"the largest gap and multiplier end the read with the first byte", {MAX, MAX, 100, 0, 0}, 4, "abc", 30, 10,
         0, 1, 30},
        {"... or after the constant with none", {MAX, MAX, 100, 0, 0}, 4, "", 0, 0, 0, 0, 100},
    };
    for (const SReadCase& c : cases) {
        vplat::Reset();
        vplat::ScriptedPeer peer;
        peer.Send(c.bytes, c.sendAt, c.gapMs);
        vplat::Attach("COM3", &peer);
        HANDLE h = CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.why;
        COMMTIMEOUTS timeouts = c.timeouts;
        ASSERT_TRUE(SetCommTimeouts(h, &timeouts)) << c.why;
        vplat::Advance(c.readAt);
        BYTE ab[64];
        // Starts at a count that no case expects, so a ReadFile that leaves it unset is caught.
        DWORD dwGot = MAX;
        EXPECT_TRUE(ReadFile(h, ab, c.dwBytes, &dwGot, nullptr)) << c.why;
        EXPECT_EQ(dwGot, c.dwGot) << c.why;
        EXPECT_EQ(vplat::Now(), c.endsAt) << c.why;
        CloseHandle(h);
    }
}

}  // namespace
