// after_image_test.cpp: the instrument once the whole image has come: its application takes over
// on the same line and answers the wake-up with the new version.
#include "instrument_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace zr614 {
namespace {

const Time LATER_MS = 100000;

struct SAfterImageCase {
    const char* why;
    std::function<void(Options&)> change;
    const char* answerOnceUp;  // to a wake-up once the application's start time has passed
    const char* nextSession;   // to the wake-up of the next opening of the line
};

TEST(AfterImage, ApplicationTakesOverOnTheSameLine)
{
    const SAfterImageCase cases[] = {
        {"the carried version", [](Options&) {}, "ZR614 VER 3.01\r\n", "ZR614 VER 3.01\r\n"},
        {"another version", [](Options& o) { o.versionAfterImage = "3.00"; }, "ZR614 VER 3.00\r\n",
         "ZR614 VER 3.00\r\n"},
        {"silent after the image", [](Options& o) { o.silentAfterImage = true; }, "", "ZR614 VER 3.01\r\n"},
    };
    for (const SAfterImageCase& c : cases) {
        Options options;
        options.startInBootloader = true;
        c.change(options);
        Time startsAt = NEVER;
        options.trace = [&startsAt](Time atMs, const std::string& event) {
            if (event == "image whole: the application starts")
                startsAt = atMs;
        };
        Instrument instrument(options);
        ASSERT_EQ(Transfer(instrument, ReachReadyBootloader(instrument)).end, TransferEnd::Complete) << c.why;
        ASSERT_NE(startsAt, NEVER) << c.why;
        Time upAt = startsAt + options.applicationStartMs;

        // Until then the bootloader still reads frames: a wake-up is the start of one, and the
        // application drops it as it takes over.
        Send(instrument, "\r\n", upAt - 1);
        EXPECT_EQ(BytesOf(TakeUntil(instrument, upAt)), "") << c.why;
        Send(instrument, "\r\n", upAt);
        EXPECT_EQ(BytesOf(TakeUntil(instrument, upAt + 10)), c.answerOnceUp) << c.why;
        EXPECT_EQ(instrument.GetReport().image, ImageState::Intact) << c.why;

        instrument.StartSession(LATER_MS);
        Send(instrument, "\r\n", LATER_MS + 1);
        EXPECT_EQ(BytesOf(TakeUntil(instrument, LATER_MS + 10)), c.nextSession) << c.why;
    }
}

TEST(AfterImage, FrameBeyondTheImageKeepsTheBootloader)
{
    Options options;
    options.startInBootloader = true;
    Instrument instrument(options);
    std::vector<std::string> frames = CarriedFrames();
    frames.push_back(frames.front());
    Transfer(instrument, ReachReadyBootloader(instrument), frames);
    Send(instrument, "\r\n", LATER_MS);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, LATER_MS + 10)), "");
    EXPECT_EQ(instrument.GetReport().image, ImageState::Corrupt);
}

}  // namespace
}  // namespace zr614
