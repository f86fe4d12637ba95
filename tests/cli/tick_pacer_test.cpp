// tick_pacer_test.cpp: the 10 ms schedule of the ticks on the virtual clock.
#include "fake_window.h"
#include "sim_peer.h"
#include "tick_pacer.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs ticks that take the given times and gives the virtual time at which each one started.
std::vector<vplat::Time> TickStarts(const std::vector<vplat::Time>& workMs, DWORD dwTickBase = 0)
{
    vplat::Reset(dwTickBase);
    CTickPacer pacer(10);
    std::vector<vplat::Time> starts;
    for (vplat::Time work : workMs) {
        pacer.WaitForNextTick();
        starts.push_back(vplat::Now());
        vplat::Advance(work);
    }
    return starts;
}

TEST(CliTickPacer, TicksStartOnePeriodAfterTheLastStartAndLateOnesAreNotMadeUp)
{
    struct {
        const char* what;
        std::vector<vplat::Time> workMs;
        std::vector<vplat::Time> starts;
    } const cases[] = {
        {"short ticks keep the period", {0, 3, 9, 2}, {0, 10, 20, 30}},
        {"a tick that takes exactly the period", {10, 1}, {0, 10}},
        {"a long tick is followed at once, and the schedule goes on from there", {25, 2, 1}, {0, 25, 35}},
        {"a tick of several periods gets one follower, not one per period", {47, 0, 0}, {0, 47, 57}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickStarts(c.workMs), c.starts) << c.what;
}

TEST(CliTickPacer, TheFirstTickIsDueAtOnce)
{
    vplat::Reset();
    vplat::Advance(1234);
    CTickPacer pacer(10);
    EXPECT_EQ(pacer.TimeToNextTick(), 0u);
    pacer.WaitForNextTick();
    EXPECT_EQ(vplat::Now(), 1234u);
    vplat::Advance(4);
    EXPECT_EQ(pacer.TimeToNextTick(), 6u);
}

TEST(CliTickPacer, KeepsThePeriodAcrossTheWrapOfTheTickCount)
{
    std::vector<vplat::Time> starts = TickStarts({1, 1, 1, 1}, 0xFFFFFFF0u);
    EXPECT_EQ(starts, (std::vector<vplat::Time>{0, 10, 20, 30}));
}

// The tick count of a PC steps every 15.625 ms, which the virtual one does too: a schedule on it
// would send a frame every 15.6 ms, and the carried image in 4.8 s instead of 3.1 s.
TEST(CliTickPacer, TheCarriedImageGoesOneFrameEveryPeriodThoughTheTickCountStepsCoarsely)
{
    vplat::Reset();
    FakeWindow window;
    zr614::SLineOptions line;
    line.m_nLineRate = 921600;
    line.m_nUsbFrameUs = 1000;
    zr614::SimPeer instrument(zr614::Options(), line);
    vplat::Attach("COM3", &instrument);
    window.OnDownload();
    ASSERT_EQ(window.m_nState, TS_SEND_NEXT);

    CTickPacer pacer(10);
    std::vector<vplat::Time> starts;
    while (window.m_nState == TS_SEND_NEXT) {
        pacer.WaitForNextTick();
        starts.push_back(vplat::Now());
        window.OnTimer();
    }
    EXPECT_EQ(window.LastMessage(), "ZR614 firmware updated to version 3.01");
    ASSERT_EQ(starts.size(), 307u);
    EXPECT_EQ(starts.back() - starts.front(), 306u * 10) << "ms from the first frame to the last";
    EXPECT_LT(vplat::Now() - starts.back(), 10u) << "the last tick";
}

}  // namespace
