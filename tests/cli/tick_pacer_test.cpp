// tick_pacer_test.cpp: the 10 ms schedule of the ticks on the virtual clock.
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

}  // namespace
