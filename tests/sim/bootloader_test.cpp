// bootloader_test.cpp: the bootloader's wake-up answer, handshake, frame reading and answers.
#include "carried_image.h"
#include "instrument_host.h"

#include <gtest/gtest.h>

namespace zr614 {
namespace {

// Starts the instrument directly in its bootloader and checks it stage by stage: wake-up answer,
// handshake, then frames. InBootloader supplies the options, and ReachReadyBootloader returns the
// time from which a test may send frames. That order matters because bytes sent after the ready
// byte count as frame data, whatever they would have meant before. Two parameterized tests vary
// how the image is cut into pieces and which length the header announces.
Options InBootloader()
{
    Options options;
    options.startInBootloader = true;
    return options;
}

TEST(Bootloader, AnswersTheWakeUpWithBootAfterTheFirstCharacter)
{
    Instrument instrument(InBootloader());
    Send(instrument, "\r\n", 7);
    std::vector<SentByte> answer = TakeUntil(instrument, 10000);
    std::string line = BytesOf(answer);
    EXPECT_EQ(line, "ZR614 BOOT\r\n");
    EXPECT_GE(line.find("BOOT"), 1u);
    EXPECT_EQ(answer.front().at, 8u);
}

TEST(Bootloader, AnswersTheHandshakeWithTheReadyByte)
{
    Instrument instrument(InBootloader());
    Send(instrument, "B", 30);
    std::vector<SentByte> sent = TakeUntil(instrument, 10000);
    ASSERT_EQ(BytesOf(sent), "B");
    EXPECT_EQ(sent[0].at, 31u);
}

TEST(Bootloader, IgnoresOtherBytesBeforeTheHandshake)
{
    Instrument instrument(InBootloader());
    // None of these bytes is a CR or the handshake byte B, so nothing may be scheduled.
    Send(instrument, "xyz\n\x11", 0);
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
}

// After its ready byte the bootloader reads frames only: a second handshake byte is the first byte
// of a length field.
TEST(Bootloader, AfterReadyTakesEveryByteAsFrame)
{
    Instrument instrument(InBootloader());
    Time start = ReachReadyBootloader(instrument);
    // B is 0x42, so as the high byte of a length it announces at least 16896 payload bytes. The
    // whole frame sent next is swallowed as part of that payload and no answer falls due.
    Send(instrument, "B", start);
    Send(instrument, CarriedFrames()[0], start + 10);
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
    EXPECT_EQ(instrument.GetReport().frames, 0u);
}

// The carried image in pieces of one size, one piece per ms, regardless of where frames end.
class FramesInPieces : public testing::TestWithParam<std::size_t> {};

TEST_P(FramesInPieces, EachFrameIsAnswered0x11OneMsAfterItsLastByte)
{
    Instrument instrument(InBootloader());
    Time start = ReachReadyBootloader(instrument);
    const std::vector<uint8_t>& image = CarriedImage();
    const std::size_t nPiece = GetParam();
    // The last piece may be short: pieces of 5 leave 4 bytes of 46524, hence the min.
    for (std::size_t nOffset = 0; nOffset < image.size(); nOffset += nPiece)
        instrument.Receive(image.data() + nOffset, std::min(nPiece, image.size() - nOffset), start + nOffset / nPiece);
    std::vector<SentByte> answers = TakeUntil(instrument, NEVER - 1);

    std::vector<std::string> frames = CarriedFrames();
    ASSERT_EQ(answers.size(), frames.size());
    std::size_t nEnd = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        nEnd += frames[i].size();
        EXPECT_EQ(answers[i].by, FRAME_ACCEPTED) << "frame " << i + 1;
        // The frame's last byte has index nEnd - 1 and comes in piece (nEnd - 1) / nPiece, one ms
        // per piece. For the last frame with pieces of 276 that is 46523 / 276 = 168, so its
        // answer is due at start + 169.
        EXPECT_EQ(answers[i].at, start + (nEnd - 1) / nPiece + 1) << "frame " << i + 1;
    }
    EXPECT_EQ(instrument.GetReport().image, ImageState::Intact);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FramesInPieces, testing::Values(1, 2, 3, 4, 5, 276, 46524));

// Lengths are unsigned and most significant byte first; a frame is answered only when whole.
struct LengthCase {
    const char* name;
    // Built with an explicit size, since a zero byte would otherwise end the literal.
    std::string header;
    std::size_t nPayload;
};

class FrameLength : public testing::TestWithParam<LengthCase> {};

TEST_P(FrameLength, AnsweredOnlyWhenTheLastByteHasCome)
{
    Instrument instrument(InBootloader());
    Time start = ReachReadyBootloader(instrument);
    const LengthCase& c = GetParam();
    std::string frame = c.header + std::string(c.nPayload, '\x5A');
    // Holds back one byte. For HighByteCounts256 that means 257 of 258 bytes; for Empty, only the
    // first of the two length bytes.
    Send(instrument, frame.substr(0, frame.size() - 1), start);
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
    Send(instrument, frame.substr(frame.size() - 1), start + 5);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, start + 6)), "\x11");
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLength,
                         testing::Values(LengthCase{"Empty", std::string("\0\0", 2), 0},
                                         LengthCase{"One", std::string("\0\x01", 2), 1},
                                         LengthCase{"HighByteCounts256", std::string("\x01\x00", 2), 256},
                                         LengthCase{"TopBitIsNoSign", std::string("\x80\x00", 2), 32768}),
                         [](const testing::TestParamInfo<LengthCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace zr614
