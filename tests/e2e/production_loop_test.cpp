// production_loop_test.cpp: --wait --port on the simulator's link as a technician rehearses it in a terminal (tmux): Ctrl-C ends the loop with its count on a line of its own and a status that tells, and the simulator in the background keeps off the screen.
#include "json_lines.h"
#include "scratch_directory.h"
#include "simulator_run.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <thread>

namespace {

using std::chrono::milliseconds;

const milliseconds SCREEN_LIMIT(60000);
const char* const WAITING_AGAIN = "Waiting for the next ZR614 (Ctrl-C ends)...";
const char* const REHEARSAL_GAP_MS = "1200";
// Two sessions: the device stays there after the update, as a failed instrument left plugged in.
const std::vector<std::string> REFUSE_FRAME_FOUR_TIMES = {"--start-in-bootloader", "--refuse-frame", "10",
                                                          "--refuse-times", "4", "--sessions", "2"};

class ProductionLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        strLink = scratch.Path() + "/zr614";
        std::string strError;
        if (!terminal.Start(120, 60, &strError))
            GTEST_SKIP() << strError;
    }

    void StartSimulator(std::vector<std::string> options)
    {
        options.insert(options.end(), {"--link", strLink, "--timeout", "120000"});
        std::string strDevice;
        std::string strError;
        ASSERT_TRUE(::StartSimulator(&simulator, options, &strDevice, &strError)) << strError;
    }

    // Waits for the line "exit N" that the shell prints after the updater, not for the command
    // line that asks for it, which the screen may show a moment before.
    bool WaitForExit() const
    {
        auto giveUp = std::chrono::steady_clock::now() + SCREEN_LIMIT;
        // After an updater whose output goes elsewhere, the line begins with the terminal's "^C".
        const std::regex exitLine("(\\^C)?exit [0-9]+");
        while (std::chrono::steady_clock::now() < giveUp) {
            for (const std::string& strLine : terminal.Screen()) {
                if (std::regex_match(strLine, exitLine))
                    return true;
            }
            std::this_thread::sleep_for(milliseconds(50));
        }
        return false;
    }

    // The line of the screen that follows the one that is exactly strLine; empty when none is.
    std::string LineAfter(const std::string& strLine) const
    {
        std::vector<std::string> screen = terminal.Screen();
        auto found = std::find(screen.begin(), screen.end(), strLine);
        return found == screen.end() || found + 1 == screen.end() ? std::string() : *(found + 1);
    }

    ScratchDirectory scratch{"loop"};
    std::string strLink;
    TmuxSession terminal;
    ChildProcess simulator;
};

struct SLoopCase {
    const char* pszName;
    std::vector<std::string> simulator;
    size_t nInstruments;   // that the loop takes before Ctrl-C
    const char* pszEnd;    // how the last of them ends: "updated in" or "failed in"
    const char* pszCount;  // the summary, before the ports it names
    bool bNamesThePort;    // the summary names the link as waiting in its bootloader
    int nExitStatus;
};

void PrintTo(const SLoopCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

// The simulator unplugged after each update and plugged in again as the next instrument, or one
// whose update fails in its bootloader. After each instrument the loop says that it waits again;
// Ctrl-C then ends it with the count on a line of its own (not after the terminal's "^C"), and
// the exit status that a production script can act on.
const SLoopCase LOOP_CASES[] = {
    {"EveryInstrumentUpdated", {"--sessions", "2", "--replug-between-sessions", REHEARSAL_GAP_MS}, 2, "updated in",
     "2 updated, 0 failed", false, 0},
    {"OneLeftInItsBootloader", REFUSE_FRAME_FOUR_TIMES, 1, "failed in", "0 updated, 1 failed", true, 1},
};

class LoopAtCtrlC : public ProductionLoop, public ::testing::WithParamInterface<SLoopCase> {};

TEST_P(LoopAtCtrlC, EndsWithTheCountOnItsOwnLineAndAStatusThatTells)
{
    const SLoopCase& c = GetParam();
    StartSimulator(c.simulator);
    terminal.Run(std::string(UPDATER) + " --wait --port " + strLink + " --yes; echo \"exit $?\"");
    ASSERT_TRUE(terminal.WaitForLines(strLink + ": ", c.nInstruments, SCREEN_LIMIT)) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForLines(WAITING_AGAIN, c.nInstruments, SCREEN_LIMIT)) << terminal.ScreenText();
    terminal.Keys({"C-c"});
    ASSERT_TRUE(WaitForExit()) << terminal.ScreenText();

    SCOPED_TRACE(terminal.ScreenText());
    EXPECT_EQ(terminal.LinesWith(strLink + ": " + c.pszEnd), c.pszEnd == std::string("updated in") ? c.nInstruments : 1u);
    std::string strSummary = c.pszCount;
    if (c.bNamesThePort)
        strSummary += "; waiting in its bootloader: " + strLink;
    EXPECT_EQ(LineAfter(strSummary), "exit " + std::to_string(c.nExitStatus)) << "the summary on a line of its own";
    if (c.bNamesThePort) {
        EXPECT_EQ(terminal.LinesWith("The ZR614 waits in its bootloader: unplug it and plug it in again, and the "
                                     "loop finishes its update."),
                  1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopAtCtrlC, ::testing::ValuesIn(LOOP_CASES),
                         [](const ::testing::TestParamInfo<SLoopCase>& caseInfo) { return caseInfo.param.pszName; });

// Ctrl-C while the second instrument prepares (its application restarting into the bootloader)
// ends the loop at once, and still with its summary, the interrupted instrument counted and named.
TEST_F(ProductionLoop, CtrlCWhileTheNextInstrumentPreparesGivesTheSummary)
{
    StartSimulator({"--sessions", "2", "--replug-between-sessions", REHEARSAL_GAP_MS});
    const std::string strLog = scratch.Path() + "/log.jsonl";
    terminal.Run(std::string(UPDATER) + " --wait --port " + strLink + " --yes --log " + strLog + "; echo \"exit $?\"");
    ASSERT_TRUE(terminal.WaitForLines("Initializing bootloader...", 2, SCREEN_LIMIT)) << terminal.ScreenText();
    terminal.Keys({"C-c"});
    ASSERT_TRUE(WaitForExit()) << terminal.ScreenText();

    SCOPED_TRACE(terminal.ScreenText());
    EXPECT_EQ(terminal.LinesWith(strLink + ": updated in"), 1u);
    EXPECT_EQ(terminal.LinesWith(strLink + ": interrupted in"), 1u);
    EXPECT_EQ(terminal.LinesWith("^Cinterrupted"), 0u) << "the message on the terminal's echo";
    EXPECT_EQ(LineAfter("1 updated, 1 failed; waiting in its bootloader: " + strLink), "exit 1");
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].at("result"), "interrupted");
    EXPECT_EQ(records[1].at("left_in_bootloader"), "true");
}

// The same under --json: the summary event comes, with the interrupted one.
TEST_F(ProductionLoop, CtrlCWhileAnInstrumentPreparesGivesTheJsonSummary)
{
    StartSimulator({});
    const std::string strEvents = scratch.Path() + "/events.jsonl";
    terminal.Run(std::string(UPDATER) + " --wait --port " + strLink + " --yes --json > " + strEvents +
                 "; echo \"exit $?\"");
    TimedLine restart;
    ASSERT_TRUE(simulator.WaitForErrorLine("restarting into the bootloader", SCREEN_LIMIT, &restart));
    terminal.Keys({"C-c"});
    ASSERT_TRUE(WaitForExit()) << terminal.ScreenText();

    std::vector<Fields> events = ReadJsonLines(strEvents);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("event"), "summary");
    EXPECT_EQ(events.back().at("interrupted"), "1");
    EXPECT_EQ(events.back().at("exit_status"), "1");
    EXPECT_EQ(events.back().at("left_in_bootloader"), "[\"" + strLink + "\"]");
}

// The man page's "try it without an instrument": the simulator in the background of the shell,
// the updater in the foreground. The simulator's log of every frame stays off the updater's lines.
TEST_F(ProductionLoop, SimulatorInTheBackgroundKeepsOffTheUpdatersScreen)
{
    terminal.Run(std::string(SIMULATOR) + " --link " + strLink + " &");
    ASSERT_TRUE(terminal.WaitForText("/dev/pts/", SCREEN_LIMIT)) << terminal.ScreenText();
    terminal.Run(std::string(UPDATER) + " --port " + strLink + "; echo \"exit $?\"");
    ASSERT_TRUE(WaitForExit()) << terminal.ScreenText();

    SCOPED_TRACE(terminal.ScreenText());
    const std::regex frameLog("zr614-sim: [0-9]+ ms: ");
    for (const std::string& strLine : terminal.Screen())
        EXPECT_FALSE(std::regex_search(strLine, frameLog)) << strLine;
    // Its report of what arrived comes once the updater has closed the line, on a line of its own.
    std::vector<std::string> screen = terminal.Screen();
    EXPECT_EQ(std::count(screen.begin(), screen.end(), "ZR614 firmware updated to version 3.01"), 1);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), "exit 0"), 1);
}

}  // namespace
