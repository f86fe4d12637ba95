// recovery_realtime_test.cpp: pelmora-cli cut short at each point by SIGTERM, by SIGKILL and by
// Ctrl-C on its terminal (answered Yes), then run again against the same zr614-sim: the whole
// image arrives and a later wake-up reports 3.01; also against `zr614-sim --keep-partial-frame`.
// Every case is a test of its own, so that ctest runs them side by side; only generous bounds on
// time.
#include "child_process.h"
#include "link_directory.h"
#include "recovery_points.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const CTRL_C = "\x03";
const std::chrono::milliseconds EVENT_LIMIT(30000);
const int WAKE_UP_LIMIT_MS = 10000;
const char* const LAST_FRAME_REFUSAL_DELAY_MS = "500";

struct SWay {
    const char* pszName;
    int nSignal;  // sent to the updater; 0: Ctrl-C typed on its terminal, answered by --yes
};

const SWay SIGTERM_WAY = {"Sigterm", SIGTERM};
const SWay SIGKILL_WAY = {"Sigkill", SIGKILL};
const SWay CTRL_C_WAY = {"CtrlC", 0};

struct SRealCase {
    SInterruptPoint point;
    SWay way;
    bool bKeepsPartialFrame;  // the simulator runs with --keep-partial-frame
};

std::string CaseName(const SRealCase& c)
{
    return std::string(c.point.pszName) + "_" + c.way.pszName + (c.bKeepsPartialFrame ? "_KeepsPartialFrame" : "");
}

void PrintTo(const SRealCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

// The answer to a wake-up on the device at strPath, read up to its LF.
std::string WakeUpAnswer(const std::string& strPath)
{
    int nFd = open(strPath.c_str(), O_RDWR | O_NOCTTY);
    if (nFd < 0)
        return "cannot open " + strPath;
    termios settings{};
    tcgetattr(nFd, &settings);
    cfmakeraw(&settings);
    tcsetattr(nFd, TCSANOW, &settings);
    std::string strAnswer;
    if (write(nFd, "\r\n", 2) == 2) {
        auto deadline = Clock::now() + std::chrono::milliseconds(WAKE_UP_LIMIT_MS);
        char ch = 0;
        while (strAnswer.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd fd{nFd, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0 && read(nFd, &ch, 1) == 1)
                strAnswer += ch;
        }
    }
    close(nFd);
    return strAnswer;
}

// Waits until the update has reached the point: the simulator's log says so, or for the first
// frame the updater's status.
bool ReachPoint(const SInterruptPoint& point, ChildProcess& simulator, ChildProcess& updater)
{
    TimedLine line;
    if (!point.pszSimulatorLog)
        return updater.WaitForLine(ARMED_STATUS, EVENT_LIMIT, &line);
    return simulator.WaitForErrorLine(point.pszSimulatorLog, EVENT_LIMIT, &line);
}

void Interrupt(const SWay& way, ChildProcess& updater)
{
    if (way.nSignal)
        updater.Signal(way.nSignal);
    else
        updater.Type(CTRL_C);
}

class RealTimeRecovery : public ::testing::TestWithParam<SRealCase> {};

TEST_P(RealTimeRecovery, InterruptedUpdateIsFinishedByTheNextOne)
{
    const SRealCase& c = GetParam();
    CLinkDirectory dir;
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    std::vector<std::string> simulatorArgs = {"--sessions", "3", "--link", dir.Link()};
    if (c.bKeepsPartialFrame)
        simulatorArgs.push_back("--keep-partial-frame");
    // The updater abandons a transfer between ticks, some ticks after the request; slow refusals
    // of the last frame make room for that, where the request would otherwise come too late.
    if (c.point.nFramesBefore == 306 && c.way.nSignal != SIGKILL)
        simulatorArgs.insert(simulatorArgs.end(), {"--refuse-frame", "307", "--refuse-times", "3", "--refusal-delay",
                                                   LAST_FRAME_REFUSAL_DELAY_MS});
    ASSERT_TRUE(StartSimulator(&simulator, simulatorArgs, &strDevice, &strError)) << strError;

    const std::vector<std::string> updaterArgs = {UPDATER, "--port", dir.Link(), "--yes"};
    {
        ChildProcess first;
        if (!c.way.nSignal)
            ASSERT_TRUE(first.StartOnTerminal(updaterArgs, &strError)) << strError;
        else
            ASSERT_TRUE(first.Start(updaterArgs, &strError)) << strError;
        ASSERT_TRUE(ReachPoint(c.point, simulator, first)) << Joined(simulator.Errors());
        Interrupt(c.way, first);
        int nStatus = first.Wait(UPDATER_RUN_LIMIT);
        EXPECT_NE(nStatus, -1) << "the interrupted updater did not end";
        EXPECT_NE(nStatus, 0) << "the update was not interrupted: " << first.RawOutput();
    }

    TimedLine line;
    ASSERT_TRUE(simulator.WaitForErrorLine("line opened again", EVENT_LIMIT, &line)) << Joined(simulator.Errors());
    {
        ChildProcess second;
        ASSERT_TRUE(second.Start(updaterArgs, &strError)) << strError;
        EXPECT_EQ(second.Wait(UPDATER_RUN_LIMIT), 0) << second.RawOutput();
        EXPECT_NE(second.RawOutput().find(SUCCESS), std::string::npos) << second.RawOutput();
    }

    EXPECT_EQ(WakeUpAnswer(dir.Link()), "ZR614 VER 3.01\r\n");
    EXPECT_EQ(simulator.Wait(SIMULATOR_END_LIMIT), 0) << Joined(simulator.Output());
    int nFrames = 0;
    std::string strImage;
    ASSERT_TRUE(ParseReport(simulator.Output(), &nFrames, &strImage)) << Joined(simulator.Output());
    EXPECT_EQ(strImage, "intact");
    EXPECT_EQ(nFrames, 307);
}

std::vector<SRealCase> RealTimeCases()
{
    std::vector<SRealCase> cases;
    for (bool bKeeps : {false, true}) {
        for (const SWay& way : {SIGTERM_WAY, SIGKILL_WAY}) {
            for (const SInterruptPoint& point : POINTS) {
                // Where in a frame SIGKILL lands is chance; a frame cut off in the middle and
                // counted on is the virtual table's, which cuts it where it says.
                if (bKeeps && way.nSignal == SIGKILL && point.nFramesBefore >= 0)
                    continue;
                cases.push_back(SRealCase{point, way, bKeeps});
            }
        }
        // A sample of Ctrl-C: in the dialogue, in the middle of the transfer, at its last frame.
        for (int nPoint : {0, 4, 5})
            cases.push_back(SRealCase{POINTS[nPoint], CTRL_C_WAY, bKeeps});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RealTimeRecovery, ::testing::ValuesIn(RealTimeCases()),
                         [](const ::testing::TestParamInfo<SRealCase>& caseInfo) { return CaseName(caseInfo.param); });

}  // namespace
