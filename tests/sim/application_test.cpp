// application_test.cpp: the application firmware's answers and its restart into the bootloader.
#include "instrument_host.h"

#include <gtest/gtest.h>

namespace zr614 {
namespace {

// Feeds the application firmware timed bytes through Send and compares what TakeUntil collects,
// both content and times. Every test starts a fresh Instrument and chooses its own clock values,
// so no state passes between tests. The first tests cover answers to single lines. The later ones
// follow BOOT 1 through the restart to the ready byte and the first frame, so their bytes must be
// sent in time order.
TEST(Application, AnswersTheWakeUpWithModelAndVersionOneMsAfterTheCr)
{
    Instrument instrument;
    Send(instrument, "\r", 100);
    Send(instrument, "\n", 101);
    // The LF arrives at 101, the same ms as the answer, so the CR at 100 is what triggers it.
    std::vector<SentByte> answer = TakeUntil(instrument, 10000);
    EXPECT_EQ(BytesOf(answer), "ZR614 VER 3.00\r\n");
    for (const SentByte& s : answer)
        EXPECT_EQ(s.at, 101u);
}

TEST(Application, DefaultWakeUpAnswerPassesForTheApplication)
{
    Instrument instrument;
    Send(instrument, "\r\n", 0);
    std::string answer = BytesOf(TakeUntil(instrument, 10));
    EXPECT_GE(answer.find('\r'), 5u);
    EXPECT_EQ(answer.find("BOOT", 1), std::string::npos);
}

class VersionText : public testing::TestWithParam<const char*> {};

TEST_P(VersionText, FollowsVer)
{
    Options options;
    options.versionText = GetParam();
    Instrument instrument(options);
    Send(instrument, "\r\n", 0);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, 10)), std::string("ZR614 VER ") + GetParam() + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionText, testing::Values("3.10", "2.99", "3.01", "", "abc"));

TEST(Application, AnswersTheBootloaderQueryWithOneLine)
{
    Instrument instrument;
    Send(instrument, "BOOT\r\n", 0);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, 10000)), "BOOT 0\r\n");
}

TEST(Application, IgnoresOtherCommands)
{
    Instrument instrument;
    Send(instrument, "BOOT 2\r\nHELLO\r\n", 0);
    EXPECT_EQ(instrument.NextOutputTime(), NEVER);
}

// The restart command as the updater sends it: 50 ms before each byte.
Time SendRestartSlowly(Instrument& instrument, Time start)
{
    const std::string command = "BOOT 1\r\n";
    // CR is byte index 6, so with start 0 it arrives at 350 and the LF at 400. A ready byte at
    // 1850 therefore proves that the restart is counted from the CR.
    for (std::size_t i = 0; i < command.size(); ++i)
        Send(instrument, command.substr(i, 1), start + 50 * (i + 1));
    return start + 50 * 7;  // the CR
}

TEST(Application, RestartsIntoTheBootloaderWhichSendsReady1500MsAfterTheCommand)
{
    Instrument instrument;
    Time crAt = SendRestartSlowly(instrument, 0);
    std::vector<SentByte> sent = TakeUntil(instrument, 100000);
    ASSERT_EQ(BytesOf(sent), "B");
    EXPECT_EQ(sent[0].at, crAt + 1500);
}

TEST(Application, RestartTimeIsAnOption)
{
    Options options;
    options.restartMs = 5500;
    Instrument instrument(options);
    Send(instrument, "BOOT 1\r\n", 0);
    EXPECT_EQ(instrument.NextOutputTime(), 5500u);
}

TEST(Application, IsDeafWhileRestartingAndTakesFramesOnceUp)
{
    Instrument instrument;
    Send(instrument, "BOOT 1\r\n", 0);
    Send(instrument, "\r\n", 1000);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, 1999)), "B") << "no answer while restarting";

    // No handshake is sent here: after a restart by command the ready byte has already gone out,
    // so frames are taken at once.
    Send(instrument, CarriedFrames()[0], 2000);
    EXPECT_EQ(BytesOf(TakeUntil(instrument, 3000)), "\x11");
    EXPECT_EQ(instrument.GetReport().frames, 1u);
}

}  // namespace
}  // namespace zr614
