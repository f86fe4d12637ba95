// output_schedule_test.cpp: the instrument's bytes come out in time order, the endless stream too.
#include "output_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace zr614 {
namespace {

// Fills an OutputSchedule in each case and compares the first bytes taken from it, with their
// times, against a written-out timeline. Times and characters are compared together, so both a
// wrong order and a wrong delay fail.
typedef std::vector<std::pair<Time, char>> Timeline;

Timeline TakeFirst(OutputSchedule& schedule, std::size_t n)
{
    Timeline taken;
    // The count bounds the loop for an endless stream, NEVER for a schedule that runs empty.
    while (taken.size() < n && schedule.NextTime() != NEVER) {
        Time at = schedule.NextTime();
        taken.emplace_back(at, static_cast<char>(schedule.Take()));
    }
    return taken;
}

struct ScheduleCase {
    const char* name;
    std::function<void(OutputSchedule&)> fill;
    // At most 8 entries, the number the test takes; a stream case needs exactly 8.
    Timeline expected;
};

class ScheduleOrder : public testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleOrder, BytesComeOutInTimeOrder)
{
    OutputSchedule schedule;
    GetParam().fill(schedule);
    EXPECT_EQ(TakeFirst(schedule, 8), GetParam().expected);
}

// The stream repeats these two bytes in turn, which makes its position visible in the timeline.
const std::vector<uint8_t> JUNK = {'j', 'k'};

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleOrder,
    testing::Values(
        ScheduleCase{"Nothing", [](OutputSchedule&) {}, {}},
        ScheduleCase{"GapBetweenBytes", [](OutputSchedule& s) { s.Add(1, "xyz", 2); }, {{1, 'x'}, {3, 'y'}, {5, 'z'}}},
        ScheduleCase{"EarlierAddedLaterGoesFirst",
                     [](OutputSchedule& s) {
                         s.Add(5, "late");
                         s.Add(3, "e");
                     },
                     {{3, 'e'}, {5, 'l'}, {5, 'a'}, {5, 't'}, {5, 'e'}}},
        ScheduleCase{"EqualTimesKeepTheirOrder",
                     [](OutputSchedule& s) {
                         // Here b falls due at 4 + 2 = 6, level with d, and goes first because it
                         // was added first.
                         s.Add(4, "ab", 2);
                         s.Add(4, "c");
                         s.Add(6, "d");
                     },
                     {{4, 'a'}, {4, 'c'}, {6, 'b'}, {6, 'd'}}},
        ScheduleCase{"StreamInterleavesWithBytes",
                     [](OutputSchedule& s) {
                         // At 11 both A and the stream's k are due: the added byte goes first
                         // although the stream was started earlier, and k keeps its time.
                         s.StartStream(10, 1, JUNK);
                         s.Add(11, "A");
                         s.Add(2, "Z");
                     },
                     {{2, 'Z'}, {10, 'j'}, {11, 'A'}, {11, 'k'}, {12, 'j'}, {13, 'k'}, {14, 'j'}, {15, 'k'}}},
        ScheduleCase{"StreamGapIsAtLeastOneMs",
                     [](OutputSchedule& s) { s.StartStream(0, 0, JUNK); },
                     {{0, 'j'}, {1, 'k'}, {2, 'j'}, {3, 'k'}, {4, 'j'}, {5, 'k'}, {6, 'j'}, {7, 'k'}}}),
    [](const testing::TestParamInfo<ScheduleCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace zr614
