// terminal_session_test.cpp: pelmora-cli on a terminal of its own: the y/n prompt, Ctrl-C typed at the
// keyboard, and the progress line.
#include "simulator_run.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

const char* const ARMED = "Downloading new firmware...";
const char* const CLOSE_QUESTION_END = "Are you sure you want to exit?";
const char* const CTRL_C = "\x03";
// Well into the transfer, far from its end: about a third of the frames.
const milliseconds INTO_THE_TRANSFER(1000);
// The rest of a transfer takes some 3 s.
const milliseconds TRANSFER_LIMIT(30000);

class TerminalSession : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& simulatorOptions)
    {
        std::string strDevice;
        std::string strError;
        ASSERT_TRUE(StartSimulator(&simulator, simulatorOptions, &strDevice, &strError)) << strError;
        ASSERT_TRUE(updater.StartOnTerminal({UPDATER, "--port", strDevice}, &strError)) << strError;
    }

    void WaitFor(const char* pszText)
    {
        TimedLine line;
        ASSERT_TRUE(updater.WaitForLine(pszText, UPDATER_RUN_LIMIT, &line)) << "never shown: " << pszText;
    }

    void ExpectSimulatorReport(int* pFrames, const char* pszImage)
    {
        simulator.Wait(SIMULATOR_END_LIMIT);
        std::string strImage;
        ASSERT_TRUE(ParseReport(simulator.Output(), pFrames, &strImage)) << Joined(simulator.Output());
        EXPECT_EQ(strImage, pszImage);
    }

    ChildProcess simulator;
    ChildProcess updater;
};

TEST_F(TerminalSession, PromptsOnTheTerminalAndTheTransferGoesOnUnderTheCloseQuestion)
{
    Start({"--version-text", "3.10"});
    WaitFor("Are you sure you want to down grade to version 3.01?");
    ASSERT_TRUE(updater.Type("y\n"));
    WaitFor(ARMED);
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    ASSERT_TRUE(updater.Type(CTRL_C));
    WaitFor(CLOSE_QUESTION_END);

    // Left unanswered, the question does not hold the transfer: it ends by itself.
    EXPECT_EQ(updater.Wait(TRANSFER_LIMIT), 0);
    std::string strScreen = updater.RawOutput();
    SCOPED_TRACE(strScreen);
    EXPECT_NE(strScreen.find("[y/n] "), std::string::npos);
    EXPECT_NE(strScreen.find("ZR614 firmware updated to version 3.01"), std::string::npos);
    // The progress line is redrawn in place, with the time left.
    EXPECT_NE(strScreen.find("\r[#"), std::string::npos);
    EXPECT_NE(strScreen.find(" left\r["), std::string::npos);

    int nFrames = 0;
    ExpectSimulatorReport(&nFrames, "intact");
}

TEST_F(TerminalSession, YesToTheCloseQuestionAbandonsTheTransfer)
{
    Start({"--start-in-bootloader"});
    WaitFor(ARMED);
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    ASSERT_TRUE(updater.Type(CTRL_C));
    WaitFor(CLOSE_QUESTION_END);
    ASSERT_TRUE(updater.Type("yes\n"));

    EXPECT_EQ(updater.Wait(TRANSFER_LIMIT), 1);
    EXPECT_EQ(updater.RawOutput().find("ZR614 firmware updated"), std::string::npos) << updater.RawOutput();
    int nFrames = 0;
    ExpectSimulatorReport(&nFrames, "incomplete");
    EXPECT_GT(nFrames, 0);
}

}  // namespace
