// read_timeout_rule_test.cpp: when a serial read gives up, on made-up times rather than real ones.
#include "read_timeout_rule.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

using platform_common::ReadTimeoutRule;

namespace {

const uint64_t START_US = 7000000;  // any point of the monotonic clock
const long long WAITS_FOR_EVER = -1;

COMMTIMEOUTS Timeouts(DWORD dwInterval, DWORD dwMultiplier, DWORD dwConstant)
{
    COMMTIMEOUTS timeouts = {dwInterval, dwMultiplier, dwConstant, 0, 0};
    return timeouts;
}

uint64_t AtMs(uint64_t qwMs)
{
    return START_US + qwMs * 1000;
}

struct RuleCase {
    const char* pszName;
    COMMTIMEOUTS timeouts;
    DWORD dwBytes;
    std::vector<uint64_t> arrivalsMs;  // when bytes come, in ms after the read began
    long long nEndMs;                  // when the read gives up, in ms after it began
};

// The case's name, so that test listings stay readable and the same from one build to the next.
void PrintTo(const RuleCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// Plays the read: bytes come at their times until the rule has ended it; the answer is the
// moment it ends, checked to the microsecond, or WAITS_FOR_EVER.
long long EndOfRead(const RuleCase& c)
{
    ReadTimeoutRule rule(c.timeouts, c.dwBytes, START_US);
    uint64_t qwNowUs = START_US;
    for (uint64_t qwMs : c.arrivalsMs) {
        if (rule.Expired(AtMs(qwMs)))
            break;
        qwNowUs = AtMs(qwMs);
        rule.BytesArrived(qwNowUs);
    }
    int nWaitMs = rule.PollTimeoutMs(qwNowUs);
    if (nWaitMs < 0) {
        EXPECT_FALSE(rule.Expired(AtMs(1000000000)));
        return WAITS_FOR_EVER;
    }
    uint64_t qwEndUs = qwNowUs + static_cast<uint64_t>(nWaitMs) * 1000;
    EXPECT_TRUE(rule.Expired(qwEndUs));
    if (qwEndUs > qwNowUs) {
        EXPECT_FALSE(rule.Expired(qwEndUs - 1)) << "ends before the limit";
    }
    return static_cast<long long>((qwEndUs - START_US) / 1000);
}

class ReadTimeoutRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ReadTimeoutRuleTest, EndsReadAtTheLimit)
{
    EXPECT_EQ(EndOfRead(GetParam()), GetParam().nEndMs);
}

const RuleCase RULE_CASES[] = {
    {"OneByteUnder1MsWaits2Ms", Timeouts(1, 1, 1), 1, {}, 2},
    {"OneByteUnder2000MsWaits4000Ms", Timeouts(2000, 2000, 2000), 1, {}, 4000},
    {"OneByteUnder4000MsWaits8000Ms", Timeouts(4000, 4000, 4000), 1, {}, 8000},
    {"TotalGrowsWithTheCount", Timeouts(200, 200, 200), 4, {}, 1000},
    {"GapCountsOnlyAfterTheFirstByte", Timeouts(10, 100, 0), 1, {}, 100},
    {"GapEndsReadWhenBytesStop", Timeouts(200, 200, 200), 64, {0, 50, 100}, 300},
    {"LateByteComesAfterTheEnd", Timeouts(200, 200, 200), 64, {100, 350}, 300},
    {"TotalEndsReadWhileBytesKeepComing", Timeouts(200, 10, 100), 4, {0, 50, 100}, 140},
    {"ZeroGapLeavesOnlyTheTotal", Timeouts(0, 0, 500), 3, {0, 10, 400}, 500},
    {"NoLimitWaitsForEver", Timeouts(0, 0, 0), 1, {}, WAITS_FOR_EVER},
    {"GapAloneWaitsForTheFirstByte", Timeouts(50, 0, 0), 10, {}, WAITS_FOR_EVER},
    {"GapAloneEndsAfterBytes", Timeouts(50, 0, 0), 10, {20}, 70},
    {"MaximalGapWithoutTotalReturnsAtOnce", Timeouts(0xFFFFFFFFu, 0, 0), 10, {}, 0},
    {"MaximalGapAndMultiplierEndWithTheFirstByte", Timeouts(0xFFFFFFFFu, 0xFFFFFFFFu, 100), 10, {30}, 30},
    {"MaximalGapAndMultiplierEndAfterTheConstantWithoutBytes", Timeouts(0xFFFFFFFFu, 0xFFFFFFFFu, 100), 10, {}, 100},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadTimeoutRuleTest, ::testing::ValuesIn(RULE_CASES),
                         [](const ::testing::TestParamInfo<RuleCase>& caseInfo) { return caseInfo.param.pszName; });

TEST(ReadTimeoutRuleLimits, WaitIsRoundedUpToWholeMilliseconds)
{
    ReadTimeoutRule rule(Timeouts(1, 1, 1), 1, START_US);
    EXPECT_EQ(rule.PollTimeoutMs(START_US + 500), 2);
    EXPECT_EQ(rule.PollTimeoutMs(START_US + 1999), 1);
    EXPECT_EQ(rule.PollTimeoutMs(START_US + 2000), 0);
    EXPECT_EQ(rule.PollTimeoutMs(START_US + 90000), 0);
}

TEST(ReadTimeoutRuleLimits, LargestTimeoutsNeitherWrapNorOverflowPoll)
{
    // The total limit, some 10^19 ms, passes what the clock can count: it is no limit at all.
    ReadTimeoutRule rule(Timeouts(0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu, START_US);
    EXPECT_FALSE(rule.Expired(START_US + 1000000000000ull));
    EXPECT_NE(rule.PollTimeoutMs(START_US), 0);
    // The gap of 49.7 days is more than poll can wait in one call.
    rule.BytesArrived(START_US + 1);
    EXPECT_FALSE(rule.Expired(START_US + 1000000000000ull));
    EXPECT_EQ(rule.PollTimeoutMs(START_US + 1), INT_MAX);
}

}  // namespace
