// terminal_questions_test.cpp: pelmora-cli's questions in a terminal window (tmux): asked on the terminal and not into a redirected output, taken down when their transfer ends.
#include "scratch_directory.h"
#include "simulator_run.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace {

using std::chrono::milliseconds;

const char* const DOWNGRADE_QUESTION = "Are you sure you want to down grade to version 3.01?";
const char* const CLOSE_QUESTION_END = "Are you sure you want to exit?";
const char* const WITHDRAWN = "The transfer has ended: the question no longer applies.";
const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const milliseconds SCREEN_LIMIT(30000);

std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class TerminalQuestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        std::string strError;
        if (!terminal.Start(100, 30, &strError))
            GTEST_SKIP() << strError;
    }

    // Starts a simulator with options; gives its device.
    std::string Instrument(ChildProcess* pSimulator, const std::vector<std::string>& options)
    {
        std::string strDevice;
        std::string strError;
        EXPECT_TRUE(StartSimulator(pSimulator, options, &strDevice, &strError)) << strError;
        return strDevice;
    }

    // The shell's last line: its prompt, with whatever reached it after the program had ended.
    std::string LastLine() const
    {
        std::vector<std::string> screen = terminal.Screen();
        return screen.empty() ? std::string() : screen.back();
    }

    void ExpectImage(ChildProcess& simulator, const char* pszImage)
    {
        simulator.Wait(SIMULATOR_END_LIMIT);
        int nFrames = 0;
        std::string strImage;
        ASSERT_TRUE(ParseReport(simulator.Output(), &nFrames, &strImage)) << Joined(simulator.Output());
        EXPECT_EQ(strImage, pszImage);
    }

    ScratchDirectory scratch{"questions"};
    TmuxSession terminal;
};

// With standard output in a file the question comes to the terminal; the file gets the question
// and its answer as a record, never the prompt.
TEST_F(TerminalQuestions, DowngradeIsAskedOnTheTerminalNotInTheRedirectedOutput)
{
    ChildProcess simulator;
    std::string strDevice = Instrument(&simulator, {"--version-text", "3.10"});
    const std::string strOut = scratch.Path() + "/out.txt";
    terminal.Run(std::string(UPDATER) + " --port " + strDevice + " > " + strOut + "; echo \"exit $?\"");
    ASSERT_TRUE(terminal.WaitForText(DOWNGRADE_QUESTION, SCREEN_LIMIT)) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("[y/n]", SCREEN_LIMIT)) << terminal.ScreenText();
    terminal.Keys({"y", "Enter"});
    ASSERT_TRUE(terminal.WaitForText("exit 0", UPDATER_RUN_LIMIT)) << terminal.ScreenText();

    std::string strFile = ReadWhole(strOut);
    EXPECT_NE(strFile.find(std::string(DOWNGRADE_QUESTION) + "\n[y/n] y\n"), std::string::npos) << strFile;
    EXPECT_EQ(strFile.find("[y/n] \n"), std::string::npos) << strFile;
    EXPECT_NE(strFile.find(SUCCESS), std::string::npos) << strFile;
    ExpectImage(simulator, "intact");
}

// The state letter of process nPid in /proc ('T' when stopped), or 0 once it has gone.
char ProcessState(const std::string& strPid)
{
    std::string strStat = ReadWhole("/proc/" + strPid + "/stat");
    std::string::size_type nName = strStat.rfind(')');
    return nName == std::string::npos || nName + 2 >= strStat.size() ? '\0' : strStat[nName + 2];
}

// Started in the background of its terminal (&) with stty tostop, the program must never stop
// itself on the terminal: the downgrade question has no one to answer it and takes the safe
// default with its hint, and the other port's transfer goes on to its end.
TEST_F(TerminalQuestions, BackgroundRunIsNeverStoppedByItsTerminal)
{
    ChildProcess newer;
    ChildProcess older;
    std::string strNewer = Instrument(&newer, {"--version-text", "3.10"});
    std::string strOlder = Instrument(&older, {"--start-in-bootloader"});
    const std::string strOut = scratch.Path() + "/out.txt";
    const std::string strPid = scratch.Path() + "/pid";
    terminal.Run("stty tostop; " + std::string(UPDATER) + " --port " + strNewer + " --port " + strOlder + " > " +
                 strOut + " & echo $! > " + strPid + "; wait $!; echo \"exit $?\"");
    std::string strProcess;
    auto giveUp = Clock::now() + UPDATER_RUN_LIMIT;
    while (strProcess.empty() && Clock::now() < giveUp) {
        std::ifstream(strPid) >> strProcess;
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_FALSE(strProcess.empty()) << terminal.ScreenText();
    // 'T' is a stop by job control; 't', a stop for a tracer, is LeakSanitizer's look at the
    // process as it ends under the address sanitizer, and no stop of the run.
    char cState = ProcessState(strProcess);
    while (cState != '\0' && cState != 'T' && Clock::now() < giveUp) {
        std::this_thread::sleep_for(milliseconds(10));
        cState = ProcessState(strProcess);
    }
    EXPECT_EQ(cState, '\0') << "the process stopped, or never ended: " << terminal.ScreenText();
    if (cState == 'T')
        ::kill(std::stoi(strProcess), SIGCONT);
    ASSERT_TRUE(terminal.WaitForText("exit 1", UPDATER_RUN_LIMIT)) << terminal.ScreenText();

    std::string strFile = ReadWhole(strOut);
    EXPECT_NE(strFile.find(strOlder + ": " + SUCCESS), std::string::npos) << strFile;
    EXPECT_NE(strFile.find(strNewer + ": [y/n] n (no terminal to ask on)"), std::string::npos) << strFile;
    EXPECT_NE(strFile.find(strNewer + ": downgrade declined: "), std::string::npos) << strFile;
    EXPECT_NE(strFile.find("No terminal to ask on: --yes downgrades."), std::string::npos) << strFile;
    ExpectImage(older, "intact");
    ExpectImage(newer, "incomplete");
}

struct WithdrawnCase {
    const char* name;
    int nPorts;
};

const WithdrawnCase WITHDRAWN_CASES[] = {{"OnePort", 1}, {"TwoPorts", 2}};

void PrintTo(const WithdrawnCase& c, std::ostream* pStream)
{
    *pStream << c.name;
}

class TerminalQuestionsWithdrawn : public TerminalQuestions, public ::testing::WithParamInterface<WithdrawnCase> {};

// The close question, left open, goes away when every transfer has ended under it: its line
// ended, a note that it no longer applies, and what was typed ahead thrown away rather than
// left for the shell.
TEST_P(TerminalQuestionsWithdrawn, CloseQuestionIsTakenDownWhenTheTransfersEnd)
{
    const WithdrawnCase& c = GetParam();
    std::vector<ChildProcess> simulators(static_cast<size_t>(c.nPorts));
    std::string strCommand = UPDATER;
    for (ChildProcess& simulator : simulators)
        strCommand += " --port " + Instrument(&simulator, {"--start-in-bootloader"});
    terminal.Run(strCommand + "; echo \"exit $?\"");
    ASSERT_TRUE(terminal.WaitForText("%", SCREEN_LIMIT)) << terminal.ScreenText();
    terminal.Keys({"C-c"});
    ASSERT_TRUE(terminal.WaitForText(CLOSE_QUESTION_END, SCREEN_LIMIT)) << terminal.ScreenText();
    // Typed ahead, never confirmed with Enter.
    terminal.Keys({"y"});
    ASSERT_TRUE(terminal.WaitForText("exit 0", UPDATER_RUN_LIMIT)) << terminal.ScreenText();

    std::vector<std::string> screen = terminal.Screen();
    SCOPED_TRACE(terminal.ScreenText());
    size_t nPrompt = 0;
    size_t nWithdrawn = 0;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i].rfind("[y/n] ", 0) == 0)
            nPrompt = i;
        if (screen[i] == WITHDRAWN)
            nWithdrawn = i;
    }
    ASSERT_GT(nPrompt, 0u) << "the prompt stood at the start of its line";
    EXPECT_EQ(nWithdrawn, nPrompt + 1) << "the note follows the prompt's line";
    EXPECT_EQ(LastLine(), TmuxSession::PROMPT) << "the typed y reached the shell";
    for (ChildProcess& simulator : simulators)
        ExpectImage(simulator, "intact");
}

INSTANTIATE_TEST_SUITE_P(TerminalQuestions, TerminalQuestionsWithdrawn, ::testing::ValuesIn(WITHDRAWN_CASES),
                         [](const ::testing::TestParamInfo<WithdrawnCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
