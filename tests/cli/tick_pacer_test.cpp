// tick_pacer_test.cpp: the 10 ms schedule of the ticks on the virtual clock.
#include "fake_window.h"
#include "sim_peer.h"
#include "tick_pacer.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const vplat::Time PERIOD_US = 10000;

// Runs ticks whose work takes the given microseconds, every sleep waking lateUs late, and gives
// the virtual time in microseconds at which each tick started.
std::vector<vplat::Time> TickStarts(const std::vector<vplat::Time>& workUs, vplat::Time lateUs = 0,
                                    DWORD dwTickBase = 0)
{
    vplat::Reset(dwTickBase);
    vplat::SetSleepLateness(lateUs);
    CTickPacer pacer(10);
    std::vector<vplat::Time> starts;
    for (vplat::Time work : workUs) {
        pacer.WaitForNextTick();
        starts.push_back(vplat::NowUs());
        vplat::AdvanceUs(work);
    }
    return starts;
}

TEST(CliTickPacer, TicksKeepToAGridAndALateOneIsOneTickNotABurst)
{
    struct {
        const char* what;
        std::vector<vplat::Time> workUs;
        vplat::Time lateUs;
        std::vector<vplat::Time> starts;
    } const cases[] = {
        {"short ticks keep the period", {0, 3000, 9000, 2000}, 0, {0, 10000, 20000, 30000}},
        {"a tick that takes exactly the period", {10000, 1000}, 0, {0, 10000}},
        {"a long tick is followed at once, then the grid goes on", {25000, 2000, 1000}, 0, {0, 25000, 30000}},
        {"a tick of several periods gets one follower, not one per period", {47000, 0, 0, 0, 0}, 0,
         {0, 47000, 50000, 60000, 70000}},
        {"a late wake-up does not move the ticks after it", {0, 0, 0, 0, 0}, 1500,
         {0, 11500, 21000, 31500, 41000}},
        {"work that ends between two milliseconds: the sleep's rounding does not delay the tick", {3400, 3400, 3400},
         0, {0, 10000, 20000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickStarts(c.workUs, c.lateUs), c.starts) << c.what;
}

// Over a whole transfer's 307 ticks, each starts no later after its grid point than one sleep's
// lateness and a microsecond: nothing adds up from one tick to the next.
TEST(CliTickPacer, TheGridHoldsOverATransferWhateverTheWorkAndTheWakeUps)
{
    struct {
        vplat::Time workUs;
        vplat::Time lateUs;
    } const cases[] = {{0, 1500}, {3400, 300}, {7300, 60}, {9999, 0}, {6000, 999}};
    for (const auto& c : cases) {
        std::vector<vplat::Time> starts = TickStarts(std::vector<vplat::Time>(307, c.workUs), c.lateUs);
        for (size_t k = 0; k < starts.size(); ++k) {
            ASSERT_GE(starts[k], k * PERIOD_US) << "tick " << k << ", work " << c.workUs << " us, late " << c.lateUs;
            ASSERT_LE(starts[k], k * PERIOD_US + c.lateUs + 1)
                << "tick " << k << ", work " << c.workUs << " us, late " << c.lateUs;
        }
    }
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
    EXPECT_EQ(pacer.TimeToNextTick(), 6000u);
}

TEST(CliTickPacer, KeepsThePeriodAcrossTheWrapOfTheTickCount)
{
    std::vector<vplat::Time> starts = TickStarts({1000, 1000, 1000, 1000}, 0, 0xFFFFFFF0u);
    EXPECT_EQ(starts, (std::vector<vplat::Time>{0, 10000, 20000, 30000}));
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
