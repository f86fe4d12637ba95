// sessions_test.cpp: the instrument across openings of its line: where it comes up after an update
// that was cut short or completed, and its faults that happen once.
#include "carried_image.h"
#include "instrument_host.h"

#include <gtest/gtest.h>

#include <functional>

namespace zr614 {
namespace {

// Far behind anything a case did before, so that the model's calls stay in order of time.
const Time LATER_MS = 100000;

// Restarts the instrument from its application into its bootloader; returns the time when it is
// ready for frames.
Time RestartIntoBootloader(Instrument& instrument, Time at)
{
    Send(instrument, "BOOT 1\r\n", at);
    Time readyAt = at + Options().restartMs + 1;
    TakeUntil(instrument, readyAt);
    return readyAt;
}

std::string WakeUpAnswer(Instrument& instrument, Time at)
{
    Send(instrument, "\r\n", at);
    return BytesOf(TakeUntil(instrument, at + 10));
}

std::vector<std::string> FirstFrames(std::size_t n)
{
    std::vector<std::string> frames = CarriedFrames();
    frames.resize(n);
    return frames;
}

struct SSessionCase {
    const char* why;
    // What the session before did; returns the time it ended.
    std::function<Time(Instrument&)> before;
    const char* wakeUpAnswer;  // in the next session
};

TEST(Sessions, InstrumentComesUpFromWhatItsMemoryHolds)
{
    const SSessionCase cases[] = {
        {"never restarted", [](Instrument&) { return Time(0); }, "ZR614 VER 3.00\r\n"},
        {"restart command, the line closed before the ready byte",
         [](Instrument& i) {
             Send(i, "BOOT 1\r\n", 0);
             return Time(10);
         },
         "ZR614 BOOT\r\n"},
        {"ready, no frame yet", [](Instrument& i) { return RestartIntoBootloader(i, 0); }, "ZR614 BOOT\r\n"},
        {"150 frames of 307",
         [](Instrument& i) {
             EXPECT_EQ(Transfer(i, RestartIntoBootloader(i, 0), FirstFrames(150)).framesAccepted, 150u);
             return LATER_MS;
         },
         "ZR614 BOOT\r\n"},
        {"306 frames of 307",
         [](Instrument& i) {
             Transfer(i, RestartIntoBootloader(i, 0), FirstFrames(306));
             return LATER_MS;
         },
         "ZR614 BOOT\r\n"},
        {"the whole image",
         [](Instrument& i) {
             EXPECT_EQ(Transfer(i, RestartIntoBootloader(i, 0)).end, TransferEnd::Complete);
             return LATER_MS;
         },
         "ZR614 VER 3.01\r\n"},
        {"the whole image, then a restart command",
         [](Instrument& i) {
             Transfer(i, RestartIntoBootloader(i, 0));
             i.StartSession(LATER_MS);
             Send(i, "BOOT 1\r\n", LATER_MS + 1);
             return LATER_MS + 10;
         },
         "ZR614 BOOT\r\n"},
        {"a reply left unread", [](Instrument& i) {
             Send(i, "\r\n", 0);
             return Time(0);
         },
         "ZR614 VER 3.00\r\n"},
    };
    for (const SSessionCase& c : cases) {
        Instrument instrument;
        Time end = c.before(instrument);
        instrument.StartSession(end + 1);
        EXPECT_EQ(instrument.NextOutputTime(), NEVER) << c.why << ": something of the session before is left";
        EXPECT_EQ(WakeUpAnswer(instrument, end + 2), c.wakeUpAnswer) << c.why;
    }
}

TEST(Sessions, TransferCutShortIsFinishedInTheNextSession)
{
    struct {
        const char* why;
        std::function<void(Options&)> fault;
        TransferEnd firstEnd;
    } const cases[] = {
        {"hang-up at frame 151", [](Options& o) { o.hangUpAtFrame = 151; }, TransferEnd::HungUp},
        {"silent at frame 151", [](Options& o) { o.silentAtFrame = 151; }, TransferEnd::NoAnswer},
        {"closed after 151 frames", [](Options&) {}, TransferEnd::Complete},
    };
    for (const auto& c : cases) {
        Options options;
        c.fault(options);
        Instrument instrument(options);
        TransferOutcome first = Transfer(instrument, RestartIntoBootloader(instrument, 0), FirstFrames(151));
        EXPECT_EQ(first.end, c.firstEnd) << c.why;
        EXPECT_EQ(instrument.GetReport().image, ImageState::Incomplete) << c.why;

        instrument.StartSession(LATER_MS);
        EXPECT_EQ(instrument.HangUpTime(), NEVER) << c.why;
        EXPECT_EQ(WakeUpAnswer(instrument, LATER_MS), "ZR614 BOOT\r\n") << c.why;
        Send(instrument, "B", LATER_MS + 10);
        EXPECT_EQ(BytesOf(TakeUntil(instrument, LATER_MS + 20)), "B") << c.why;
        TransferOutcome second = Transfer(instrument, LATER_MS + 20);
        EXPECT_EQ(second.end, TransferEnd::Complete) << c.why << ": the fault came back";
        Report report = instrument.GetReport();
        EXPECT_EQ(report.image, ImageState::Intact) << c.why;
        EXPECT_EQ(report.frames, 307u) << c.why << ": the report counts the last transfer";

        instrument.StartSession(2 * LATER_MS);
        EXPECT_EQ(WakeUpAnswer(instrument, 2 * LATER_MS), "ZR614 VER 3.01\r\n") << c.why;
    }
}

// A bootloader that kept its power goes on counting the frame that the line's close cut off: the
// wake-ups of the next session are the rest of that frame, two bytes each, until it is whole.
TEST(Sessions, AFrameCutOffInTheMiddleIsDroppedOrCountedOn)
{
    const std::size_t SENT_OF_FRAME = 8;
    for (bool bKeep : {false, true}) {
        Options options;
        options.keepPartialFrame = bKeep;
        Instrument instrument(options);
        Time start = RestartIntoBootloader(instrument, 0);
        Transfer(instrument, start, FirstFrames(150));
        std::string frame = CarriedFrames()[150];
        Send(instrument, frame.substr(0, SENT_OF_FRAME), LATER_MS - 10);
        instrument.StartSession(LATER_MS);
        EXPECT_EQ(instrument.NextOutputTime(), NEVER) << bKeep;

        unsigned nUnanswered = 0;
        Time at = LATER_MS;
        std::string strAnswer;
        for (; nUnanswered < frame.size() && (strAnswer = WakeUpAnswer(instrument, at)).empty(); at += 20)
            ++nUnanswered;
        if (!bKeep) {
            EXPECT_EQ(nUnanswered, 0u);
            EXPECT_EQ(strAnswer, "ZR614 BOOT\r\n");
            continue;
        }
        EXPECT_EQ(nUnanswered, (frame.size() - SENT_OF_FRAME) / 2 - 1);
        EXPECT_EQ(strAnswer, "\x11") << "the frame made whole by the wake-ups is answered";
        EXPECT_EQ(WakeUpAnswer(instrument, at + 20), "ZR614 BOOT\r\n");
        EXPECT_EQ(instrument.GetReport().image, ImageState::Corrupt);
    }
}

}  // namespace
}  // namespace zr614
