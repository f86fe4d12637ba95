// faults_test.cpp: each fault of the instrument, as an updater-like host meets it.
#include "instrument_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace zr614 {
namespace {

// Switches on the instrument's faults and checks what a host sees of them and what the instrument
// itself reports. Faults in the frame phase run through Transfer, which plays the host and sums up
// its view in a TransferOutcome; GetReport gives the instrument's view for comparison. Faults
// before the first frame are tried from the application and from the bootloader through TakeRoad.
// Times are numbers passed in by the tests, so waits of seconds cost no real time, but each test
// must send in time order.
Options InBootloader(std::function<void(Options&)> change = nullptr)
{
    Options options;
    options.startInBootloader = true;
    // The None case passes nullptr, which makes an empty std::function. Calling that would throw,
    // so it is skipped.
    if (change)
        change(options);
    return options;
}

// Faults met during the frame transfer, and how far the transfer gets.
struct TransferCase {
    const char* name;
    std::function<void(Options&)> fault;
    TransferEnd end;
    unsigned nAccepted;  // as the host saw it
    unsigned nRefusals;
    unsigned nKept;  // frames that the instrument accepted, answered in time or not
    ImageState image;
};

class TransferFault : public testing::TestWithParam<TransferCase> {};

TEST_P(TransferFault, EndsTheTransferAsExpected)
{
    const TransferCase& c = GetParam();
    Instrument instrument(InBootloader(c.fault));
    // Without a frame list Transfer sends the carried image, which is why a full run counts 307
    // frames.
    TransferOutcome outcome = Transfer(instrument, ReachReadyBootloader(instrument));
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.framesAccepted, c.nAccepted);
    EXPECT_EQ(outcome.refusals, c.nRefusals);
    Report report = instrument.GetReport();
    // With an answer delay of 8001 the instrument has taken frame 1 but the host gave up waiting,
    // so this is 1 while the host's count is 0.
    EXPECT_EQ(report.frames, c.nKept);
    EXPECT_EQ(report.image, c.image);
}

// The cases sit on both sides of the host's limits. Three refusals of a frame are survived and the
// fourth ends the transfer; an answer after 7999 ms is still in time and one after 8001 is not. A
// fault at frame N leaves N - 1 frames accepted: 4 for frame 5, and 306 for frame 307. An image
// that lacks frames is Incomplete, not Corrupt.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFault,
    testing::Values(TransferCase{"None", nullptr, TransferEnd::Complete, 307, 0, 307, ImageState::Intact},
                    TransferCase{"RefuseOnce", [](Options& o) { o.refuseFrame = 3; }, TransferEnd::Complete, 307, 1,
                                 307, ImageState::Intact},
                    TransferCase{"RefuseThreeTimes",
                                 [](Options& o) {
                                     o.refuseFrame = 3;
                                     // The fourth sending of frame 3 is accepted, so the host
                                     // counts 3 refusals and still all 307 acceptances.
                                     o.refuseTimes = 3;
                                 },
                                 TransferEnd::Complete, 307, 3, 307, ImageState::Intact},
                    TransferCase{"RefuseFourTimes",
                                 [](Options& o) {
                                     o.refuseFrame = 3;
                                     // The host stops at the fourth refusal, with frames 1 and 2
                                     // accepted.
                                     o.refuseTimes = 4;
                                 },
                                 TransferEnd::Refused, 2, 4, 2, ImageState::Incomplete},
                    TransferCase{"RefuseTheFirstFrame",
                                 [](Options& o) {
                                     o.refuseFrame = 1;
                                     // More refusals than the host will sit through: it gives up
                                     // after 4, so the other 6 are never used.
                                     o.refuseTimes = 10;
                                 },
                                 TransferEnd::Refused, 0, 4, 0, ImageState::Incomplete},
                    TransferCase{"RefuseTheLastFrame", [](Options& o) { o.refuseFrame = 307; }, TransferEnd::Complete,
                                 307, 1, 307, ImageState::Intact},
                    TransferCase{"SilentAtFrame5", [](Options& o) { o.silentAtFrame = 5; }, TransferEnd::NoAnswer, 4, 0,
                                 4, ImageState::Incomplete},
                    TransferCase{"SilentAtFrame1", [](Options& o) { o.silentAtFrame = 1; }, TransferEnd::NoAnswer, 0, 0,
                                 0, ImageState::Incomplete},
                    TransferCase{"HangUpAtFrame5", [](Options& o) { o.hangUpAtFrame = 5; }, TransferEnd::HungUp, 4, 0,
                                 4, ImageState::Incomplete},
                    TransferCase{"HangUpAtTheLastFrame", [](Options& o) { o.hangUpAtFrame = 307; }, TransferEnd::HungUp,
                                 306, 0, 306, ImageState::Incomplete},
                    TransferCase{"AnswerDelayWithinTheWait", [](Options& o) { o.answerDelayMs = 7999; },
                                 TransferEnd::Complete, 307, 0, 307, ImageState::Intact},
                    TransferCase{"AnswerDelayBeyondTheWait", [](Options& o) { o.answerDelayMs = 8001; },
                                 TransferEnd::NoAnswer, 0, 0, 1, ImageState::Incomplete},
                    TransferCase{"Noise", [](Options& o) { o.noise = true; }, TransferEnd::Complete, 307, 0, 307,
                                 ImageState::Intact}),
    [](const testing::TestParamInfo<TransferCase>& caseInfo) { return caseInfo.param.name; });

TEST(AnswerDelay, AnswersEachFrameThatLongAfterItsLastByte)
{
    Instrument instrument(InBootloader([](Options& o) { o.answerDelayMs = 250; }));
    Time start = ReachReadyBootloader(instrument);
    std::vector<std::string> frames = CarriedFrames();
    frames.resize(3);
    EXPECT_EQ(Transfer(instrument, start, frames).lastAnswerDelay, 250u);
}

// Checks both delays by choosing which answer comes last. With three frames and one refusal of the
// third, the last answer is its acceptance after the usual 1 ms. With two frames and four refusals
// of the second, the last answer is a refusal, 400 ms after the frame.
TEST(AnswerDelay, RefusalsHaveADelayOfTheirOwn)
{
    Instrument instrument(InBootloader([](Options& o) {
        o.refuseFrame = 3;
        o.refusalDelayMs = 400;
    }));
    Time start = ReachReadyBootloader(instrument);
    std::vector<std::string> frames = CarriedFrames();
    // Frame 3 must be the last one sent, or the delay of a later acceptance would be measured
    // instead.
    frames.resize(3);
    EXPECT_EQ(Transfer(instrument, start, frames).lastAnswerDelay, 1u) << "the acceptance after the refusal";
    frames.resize(2);
    Instrument again(InBootloader([](Options& o) {
        o.refuseFrame = 2;
        o.refuseTimes = 4;
        o.refusalDelayMs = 400;
    }));
    TransferOutcome outcome = Transfer(again, ReachReadyBootloader(again), frames);
    EXPECT_EQ(outcome.end, TransferEnd::Refused);
    EXPECT_EQ(outcome.lastAnswerDelay, 400u);
}

TEST(HangUp, LineClosesWhenTheFrameHasArrivedAndTakesNothingMore)
{
    Instrument instrument(InBootloader([](Options& o) { o.hangUpAtFrame = 1; }));
    Time start = ReachReadyBootloader(instrument);
    EXPECT_EQ(instrument.HangUpTime(), NEVER);
    std::string frame = CarriedFrames()[0];
    Send(instrument, frame.substr(0, 100), start);
    EXPECT_EQ(instrument.HangUpTime(), NEVER);
    Send(instrument, frame.substr(100), start + 3);
    // The line closes in the very ms of the frame's last byte, without the 1 ms that an answer
    // takes.
    EXPECT_EQ(instrument.HangUpTime(), start + 3);
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
    // The byte count is taken after the hang-up, so that an unchanged value shows that the later
    // wake-up was not received.
    uint64_t nBytes = instrument.GetReport().lineBytes;
    Send(instrument, "\r\n", start + 10);
    EXPECT_EQ(instrument.GetReport().lineBytes, nBytes);
}

TEST(Silent, AnswersNothingAfterTheFrameNotEvenAWakeUp)
{
    Instrument instrument(InBootloader([](Options& o) { o.silentAtFrame = 2; }));
    Time start = ReachReadyBootloader(instrument);
    std::vector<std::string> frames = CarriedFrames();
    // Frames go out one per ms without waiting for answers. Only the first is answered; the second
    // sets off the silence, which then covers the other eight and the wake-up.
    for (int i = 0; i < 10; ++i)
        Send(instrument, frames[i], start + i);
    Send(instrument, "\r\n", start + 20);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, NEVER - 1)), "\x11");
    EXPECT_EQ(instrument.HangUpTime(), NEVER);
}

// Noise comes in one piece with the ready byte and with every answer, so that one drain takes it
// all, and holds nothing that a host could take for an acceptance or for the ready byte.
void ExpectJunkBehind(uint8_t byFirst, const std::vector<SentByte>& sent)
{
    // Guards the access to sent[0] and demands at least one junk byte. In a helper, ASSERT leaves
    // only the helper, not the calling test.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].by, byFirst);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_NE(sent[i].by, FRAME_ACCEPTED) << i;
        EXPECT_NE(sent[i].by, READY_BYTE) << i;
        EXPECT_EQ(sent[i].at, sent[0].at) << i;
    }
}

TEST(Noise, JunkFollowsTheReadyByteAndEveryAnswerWithinTheDrainsSilence)
{
    Instrument instrument(InBootloader([](Options& o) { o.noise = true; }));
    Send(instrument, "B", 0);
    ExpectJunkBehind(READY_BYTE, TakeUntil(instrument, 100));
    Send(instrument, CarriedFrames()[0], 100);
    ExpectJunkBehind(FRAME_ACCEPTED, TakeUntil(instrument, 200));
}

TEST(Noise, DrainedBeforeEveryFrame)
{
    Instrument instrument(InBootloader([](Options& o) { o.noise = true; }));
    // Sends the handshake directly and leaves the ready byte with its junk unread, so that
    // Transfer has to drain them before its first frame.
    Send(instrument, "B", 0);
    TransferOutcome outcome = Transfer(instrument, 0);
    EXPECT_EQ(outcome.end, TransferEnd::Complete);
    EXPECT_GE(outcome.bytesDrained, 1 + 2u * 307) << "the ready byte and junk after every answer";
}

// Faults met before the first frame, along both roads into the bootloader: the first bytes are
// sent at 0 and answered, then the command that brings up the bootloader at 10.
struct Road {
    const char* name;
    bool bStartInBootloader;
    std::string before;
    std::string command;
};

const Road ROADS[] = {
    {"FromApplication", false, "\r\n", "BOOT 1\r\n"},
    {"Handshake", true, "\r\n", "B"},
};

void TakeRoad(Instrument& instrument, const Road& road)
{
    Send(instrument, road.before, 0);
    // Takes the answer to the wake-up off the instrument before the command is sent, so whatever
    // comes out later is due to the command.
    TakeUntil(instrument, 9);
    Send(instrument, road.command, 10);
}

class NoReady : public testing::TestWithParam<Road> {};

TEST_P(NoReady, NeverSendsTheReadyByteYetAnswersWakeUps)
{
    Options options;
    options.startInBootloader = GetParam().bStartInBootloader;
    options.noReady = true;
    Instrument instrument(options);
    TakeRoad(instrument, GetParam());
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
    // A handshake that worked would turn the following CR and LF into frame data. The BOOT answer
    // shows that the bootloader is still waiting for a handshake.
    Send(instrument, "B", 10000);
    Send(instrument, "\r\n", 10010);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, NEVER - 1)), "ZR614 BOOT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Roads, NoReady, testing::ValuesIn(ROADS),
                         [](const testing::TestParamInfo<Road>& caseInfo) { return caseInfo.param.name; });

class Babble : public testing::TestWithParam<Road> {};

// Draws a million bytes, since endless output cannot be collected with TakeUntil up to a late
// time. Gaps of 0 or 1 ms pass and 2 ms fails, so a host that waits for silence would not find
// any.
TEST_P(Babble, SendsJunkWithoutPauseForeverAndNeverTheReadyByte)
{
    Options options;
    options.startInBootloader = GetParam().bStartInBootloader;
    options.babble = true;
    Instrument instrument(options);
    TakeRoad(instrument, GetParam());
    Time last = instrument.NextOutputTime();
    // The command is sent at 10, so on the road from the application too the junk starts 1 ms
    // later, without a restart time first.
    EXPECT_EQ(last, 11u) << "babbling starts with the command";
    for (int i = 0; i < 1000000; ++i) {
        Time at = instrument.NextOutputTime();
        ASSERT_LT(at - last, 2u);
        ASSERT_NE(instrument.TakeOutput(), READY_BYTE);
        last = at;
        // Halfway through, a wake-up, a handshake and a whole frame arrive at once; the babbling
        // must go on unchanged and the frame must not be counted.
        if (i == 500000)
            Send(instrument, "\r\nB" + CarriedFrames()[0], at);
    }
    EXPECT_EQ(instrument.GetReport().frames, 0u) << "a babbling instrument listens to nothing";
}
INSTANTIATE_TEST_SUITE_P(Roads, Babble, testing::ValuesIn(ROADS),
                         [](const testing::TestParamInfo<Road>& caseInfo) { return caseInfo.param.name; });

// The parameter is startInBootloader, so one test covers both firmwares.
class ShortReply : public testing::TestWithParam<bool> {};

TEST_P(ShortReply, WakeUpAnswerHasFewerThanFiveCharacters)
{
    Options options;
    options.startInBootloader = GetParam();
    options.shortReply = true;
    Instrument instrument(options);
    Send(instrument, "\r\n", 0);
    // The CR stands at index 3, below the 5 that the normal answer reaches.
    EXPECT_EQ(BytesOf(TakeUntil(instrument, 10)), "ZR6\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothFirmwares, ShortReply, testing::Bool());

}  // namespace
}  // namespace zr614
