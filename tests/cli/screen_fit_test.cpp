// screen_fit_test.cpp: names shortened in the middle and progress lines fitted to the terminal's width.
#include "screen_fit.h"

#include <gtest/gtest.h>

namespace {

// Checks the arithmetic that fits names and progress lines into a given number of columns. The
// tables pair a width with the exact text expected, and each result is also held against the width
// itself. A width of 0 stands for an unknown one throughout and leaves the text at full length.
// The last test covers the column widths from which such limits are taken.
const std::string BY_ID = "/dev/serial/by-id/usb-Maker_ZR614_USB_UART_0123456789AB-if00";

TEST(CliScreenFit, NamesGiveUpTheirMiddle)
{
    // The dots take 3 columns and the two ends share the rest, the odd one going to the tail:
    // width 20 leaves 17, so 8 in front and 9 behind, and width 21 leaves 9 and 9.
    struct {
        std::string text;
        size_t nWidth;
        std::string fitted;
    } const cases[] = {
        {BY_ID, 0, BY_ID},  // width unknown
        {BY_ID, BY_ID.size(), BY_ID},
        {BY_ID, 20, "/dev/ser...89AB-if00"},
        {BY_ID, 21, "/dev/seri...89AB-if00"},
        {"/dev/ttyACM0", 4, "/dev"},  // no room for the dots
    };
    for (const auto& c : cases) {
        std::string strFitted = ShortenMiddle(c.text, c.nWidth);
        EXPECT_EQ(strFitted, c.fitted) << c.nWidth;
        EXPECT_LE(strFitted.size(), c.nWidth == 0 ? c.text.size() : c.nWidth);
    }
}

TEST(CliScreenFit, ProgressLineGivesUpBarThenTimeLeft)
{
    // Percentage and time left take 5 and 11 columns and the brackets 2, so width 39 leaves a bar
    // of 21, of which 45% fills 9. The bar shrinks no further than 10, which needs 28 columns in
    // all. At 20 the time left goes and the bar gets 13 again.
    struct {
        int nPercent;
        size_t nWidth;
        std::string line;
    } const cases[] = {
        {45, 0, "[##################----------------------]  45%  0:02 left"},
        {45, 80, "[##################----------------------]  45%  0:02 left"},
        {45, 39, "[#########------------]  45%  0:02 left"},
        {50, 28, "[#####-----]  50%  0:02 left"},
        {50, 20, "[######-------]  50%"},  // too narrow for the time left as well
        {50, 12, "[#####-----]"},          // cut
    };
    for (const auto& c : cases) {
        std::string strLine = FitProgressLine(c.nPercent, "0:02 left", c.nWidth);
        EXPECT_EQ(strLine, c.line) << c.nWidth;
        if (c.nWidth) {
            EXPECT_LE(strLine.size(), c.nWidth);
        }
    }
}

TEST(CliScreenFit, PortColumnKeepsRoomForTheText)
{
    EXPECT_EQ(PortColumnWidth(12, 79), 12u);
    EXPECT_EQ(PortColumnWidth(BY_ID.size(), 0), BY_ID.size());
    // A long name gets half the line, 79 / 2 = 39, but no less than 8 even where half of 10 would
    // be 5.
    EXPECT_EQ(PortColumnWidth(BY_ID.size(), 79), 39u);
    EXPECT_EQ(PortColumnWidth(BY_ID.size(), 10), 8u);
    EXPECT_EQ(UsableWidth(80), 79u);
    // An unknown width stays 0. Taking one column off it would wrap round to a huge unsigned
    // number.
    EXPECT_EQ(UsableWidth(0), 0u);
}

}  // namespace
