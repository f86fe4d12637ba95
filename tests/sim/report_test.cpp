// report_test.cpp: what the instrument says it received, and whether that is the carried image.
#include "carried_image.h"
#include "instrument_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace zr614 {
namespace {

// Sends a altered or whole list of frames to an instrument in its bootloader and checks the
// report: frames and bytes accepted, and how they compare with the carried image. The frames come
// from a function, so each case builds its list when its test runs. Answers are not read here,
// unlike in Transfer, so a refused frame would show only in the counts.
struct ReportCase {
    const char* name;
    std::function<std::vector<std::string>()> frames;  // what the host sends, frame by frame
    ImageState image;
    unsigned nFrames;
    uint64_t nImageBytes;
};

class ReportOfTransfer : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportOfTransfer, CountsAcceptedFramesAndComparesThemWithTheImage)
{
    Options options;
    options.startInBootloader = true;
    Instrument instrument(options);
    Time start = ReachReadyBootloader(instrument);
    std::vector<std::string> frames = GetParam().frames();
    uint64_t nSent = 0;
    for (const std::string& frame : frames) {
        // Each frame goes 1 ms after the one before, which keeps the calls in order of time.
        Send(instrument, frame, start++);
        nSent += frame.size();
    }
    Report report = instrument.GetReport();
    EXPECT_EQ(report.image, GetParam().image);
    EXPECT_EQ(report.frames, GetParam().nFrames);
    EXPECT_EQ(report.imageBytes, GetParam().nImageBytes);
    EXPECT_EQ(report.lineBytes, 3 + nSent) << "wake-up and handshake count as line bytes";
}

// nAt counts from the frame's length prefix, so it must be 2 or more: a changed length would shift
// where the following frames begin.
std::vector<std::string> WithByteFlipped(std::size_t nFrame, std::size_t nAt)
{
    std::vector<std::string> frames = CarriedFrames();
    frames[nFrame][nAt] ^= 0x01;
    return frames;
}

// n must not exceed the number of carried frames, or resize would add empty ones.
std::vector<std::string> FirstFrames(std::size_t n)
{
    std::vector<std::string> frames = CarriedFrames();
    frames.resize(n);
    return frames;
}

std::vector<std::string> WithFrameTwice(std::size_t nFrame)
{
    std::vector<std::string> frames = CarriedFrames();
    // The copy goes in directly before the original, so the instrument gets the same frame twice
    // in a row.
    frames.insert(frames.begin() + nFrame, frames[nFrame]);
    return frames;
}

std::vector<std::string> WithFrameAppended()
{
    std::vector<std::string> frames = CarriedFrames();
    frames.push_back(frames.front());
    return frames;
}

// The last frame has 46524 - 46312 = 212 bytes, so index 211 is its last byte. A flipped byte
// leaves both counts unchanged; a repeated first frame adds 1 frame and 276 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportOfTransfer,
    testing::Values(
        ReportCase{"WholeImage", CarriedFrames, ImageState::Intact, 307, 46524},
        ReportCase{"NothingSent", [] { return FirstFrames(0); }, ImageState::Incomplete, 0, 0},
        ReportCase{"LastFrameMissing", [] { return FirstFrames(306); }, ImageState::Incomplete, 306, 46312},
        ReportCase{"OnePayloadByteFlipped", [] { return WithByteFlipped(99, 17); }, ImageState::Corrupt, 307, 46524},
        ReportCase{"LastByteFlipped", [] { return WithByteFlipped(306, 211); }, ImageState::Corrupt, 307, 46524},
        ReportCase{"FrameSentTwice", [] { return WithFrameTwice(0); }, ImageState::Corrupt, 308, 46524 + 276},
        ReportCase{"FrameBeyondTheImage", WithFrameAppended, ImageState::Corrupt, 308, 46524 + 276}),
    [](const testing::TestParamInfo<ReportCase>& caseInfo) { return caseInfo.param.name; });

TEST(Report, CountsEveryLineByteAlsoBeforeTheBootloader)
{
    Instrument instrument;
    // 2 + 6 + 8 = 16 bytes, line ends included.
    Send(instrument, "\r\nBOOT\r\nBOOT 1\r\n", 0);
    Report report = instrument.GetReport();
    EXPECT_EQ(report.lineBytes, 16u);
    EXPECT_EQ(report.frames, 0u);
    EXPECT_EQ(report.image, ImageState::Incomplete);
}

}  // namespace
}  // namespace zr614
