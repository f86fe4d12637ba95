// carried_image_test.cpp: the instrument's yardstick, the carried image, agrees with the text.
#include "carried_image.h"
#include "firmware_text.h"
#include "instrument_host.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zr614 {
namespace {

// Rebuilds the hex text from the image bytes and checks that the frames cut from the image add up
// to its full size.
TEST(CarriedImage, EveryByteIsTwoCharactersOfTheTextFirstOneHigh)
{
    const std::vector<uint8_t>& image = CarriedImage();
    ASSERT_EQ(image.size(), g_nFirmwareTextSize / 2);
    for (std::size_t i = 0; i < image.size(); ++i) {
        char achHex[3];
        // Pads to two upper-case digits, so byte 5 must match characters 10 and 11 of the text
        // exactly, case included.
        std::snprintf(achHex, sizeof achHex, "%02X", image[i]);
        ASSERT_EQ(std::string(achHex), std::string(g_achFirmwareText + 2 * i, 2)) << "byte " << i;
    }
}

TEST(CarriedImage, FramesTileTheWholeImage)
{
    std::vector<std::string> frames = CarriedFrames();
    std::size_t nTotal = 0;
    for (const std::string& frame : frames)
        nTotal += frame.size();
    EXPECT_EQ(frames.size(), 307u);
    EXPECT_EQ(nTotal, 46524u);
    EXPECT_EQ(frames.back().size(), 212u);
}

}  // namespace
}  // namespace zr614
