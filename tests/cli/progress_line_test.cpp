// progress_line_test.cpp: the bar, the percentage and the time left of the progress line.
#include "progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CliProgressLine, BarAndPercentage)
{
    struct {
        int nPercent;
        std::string line;
    } const cases[] = {
        {0, "[----------------------------------------]   0%"},
        {45, "[##################----------------------]  45%"},
        {100, "[########################################] 100%"},
        {-3, "[----------------------------------------]   0%"},
        {250, "[########################################] 100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgressBar(c.nPercent), c.line) << c.nPercent;
}

TEST(CliProgressLine, TimeLeftAtTheRateSoFar)
{
    struct {
        long long nDone;
        long long nTotal;
        unsigned long ulElapsedMs;
        std::string text;
    } const cases[] = {
        {0, 46524, 500, ""},                 // no rate yet
        {23262, 46524, 1500, "0:02 left"},   // half in 1.5 s: 1.5 s more, rounded up
        {46524, 46524, 3070, "0:00 left"},
        {1, 46524, 10, "7:46 left"},         // minutes and seconds
        {46000, 46524, 3000, "0:01 left"},   // a few bytes left never show as 0:00
        {10, 0, 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeLeft(c.nDone, c.nTotal, c.ulElapsedMs), c.text) << c.nDone << "/" << c.nTotal;
}

}  // namespace
