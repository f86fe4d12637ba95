// update_scenarios_test.cpp: pelmora-cli against zr614-sim on a real pseudo-terminal, one test per scenario.
//
// Each scenario starts the simulator with its faults, runs the updater on the simulator's device,
// and checks what the updater printed, its exit status, and what the simulator says it received.
// Times are only bounded generously, from the moments at which lines of the updater arrived.
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using std::chrono::milliseconds;

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const FAILED = "Firmware update failed.";
const char* const NOT_RESPONDING = "ZR614 is not responding.";
const char* const ARMED = "Downloading new firmware...";
const char* const CLOSE_QUESTION_END = "Are you sure you want to exit?";
const int ALL_FRAMES = 307;
const int ANY = -1;

struct Interrupt {
    const char* afterLine;  // Ctrl-C once this line has come ...
    int delayMs;            // ... and this long after it
};

// The time from the first line that contains `from` to the first that contains `to`.
struct Bound {
    const char* from;
    const char* to;
    long minMs;
    long maxMs;
};

struct Scenario {
    const char* name;
    std::vector<std::string> simulator;  // the simulator's options
    std::vector<std::string> updater;    // the updater's options besides --port
    int exitStatus;
    std::vector<std::string> lines;        // lines of the updater, in this order, others between
    std::vector<std::string> absentLines;  // lines it must not print
    int frames;                            // frames the simulator accepted, or ANY
    const char* image;                     // the simulator's verdict on the image
    std::vector<std::string> simEvents;    // when given: everything the simulator's log tells
    const char* port = nullptr;            // a port of its own instead of the simulator's
    Interrupt interrupt = {nullptr, 0};
    std::vector<Bound> bounds = {};
    const char* lastLine = nullptr;  // when given: the updater's last line
};

// Frames alternate between 274 and 18 bytes, each with its 2-byte length: the first nine hold
// five long and four short ones.
const char* const NINE_FRAMES_SENT = "Data send = 1460. Frames sent = 9";

const char* const CONFIRMING = "Waiting for ZR614 to report its version...";
const char* const CONFIRMED = "ZR614 now reports version 3.01";
const char* const OTHER_VERSION = "ZR614 now reports version 3.00, not 3.01";
const char* const NO_ANSWER_AFTER = "ZR614 did not answer after the update: version 3.01 is not confirmed";
const char* const CHECK_INTERRUPTED =
    "the image of version 3.01 was sent whole and accepted; the check of the version that ZR614 reports was interrupted";

const Scenario SCENARIOS[] = {
    {"ApplicationBranch", {}, {"--yes"}, 0,
     {"Communicating with ZR614", "Entering bootloader...", "Initializing bootloader...", ARMED, SUCCESS}, {},
     ALL_FRAMES, "intact", {}},
    // The demo's update over the line of a USB adapter: 921,600 baud behind a bus of 1 ms frames.
    {"UsbAdapterLine", {"--line-rate", "921600", "--usb-frame-us", "1000"}, {"--yes"}, 0,
     {"Communicating with ZR614", "Entering bootloader...", "Initializing bootloader...", ARMED, SUCCESS}, {FAILED},
     ALL_FRAMES, "intact", {}},
    {"BootloaderBranch", {"--start-in-bootloader"}, {}, 0,
     {"Communicating with ZR614", "Entering bootloader...", ARMED, SUCCESS}, {"Initializing bootloader..."},
     ALL_FRAMES, "intact", {}},
    {"DowngradeAccepted", {"--version-text", "3.10"}, {"--yes"}, 0,
     {"The ZR614 is running a newer firmware version(3.10).",
      "Are you sure you want to down grade to version 3.01?", "[y/n] y (--yes)", ARMED, SUCCESS},
     {}, ALL_FRAMES, "intact", {}},
    // Nothing goes out after the wake-up.
    {"DowngradeDeclined", {"--version-text", "3.10"}, {"--no"}, 1,
     {"Are you sure you want to down grade to version 3.01?", "[y/n] n (--no)"}, {ARMED},
     0, "incomplete", {"wake-up answered by the application"}},
    {"DowngradeDeclinedWithoutTerminal", {"--version-text", "3.10"}, {}, 1,
     {"Are you sure you want to down grade to version 3.01?", "[y/n] n (no terminal to ask on)",
      "downgrade declined: The ZR614 is running a newer firmware version(3.10). No firmware was sent: the ZR614 still runs its firmware 3.10. No terminal to ask on: --yes downgrades."},
     {ARMED},
     0, "incomplete", {"wake-up answered by the application"}},
    {"FrameAcceptedOnFourthTry", {"--start-in-bootloader", "--refuse-frame", "10", "--refuse-times", "3"}, {}, 0,
     {SUCCESS}, {FAILED}, ALL_FRAMES, "intact", {}},
    {"FourRefusalsFail", {"--start-in-bootloader", "--refuse-frame", "10", "--refuse-times", "4"}, {}, 1,
     {ARMED, FAILED, NINE_FRAMES_SENT}, {SUCCESS}, 9, "incomplete", {}},
    {"SilenceAtFrame",
     {"--start-in-bootloader", "--silent-at-frame", "20"},
     {},
     1,
     {ARMED, FAILED, NOT_RESPONDING},
     {SUCCESS},
     19,
     "incomplete",
     {},
     nullptr,
     {nullptr, 0},
     {{ARMED, NOT_RESPONDING, 8000, 60000}}},
    {"NoiseIsDrained", {"--noise"}, {"--yes"}, 0, {ARMED, SUCCESS}, {FAILED}, ALL_FRAMES, "intact", {}},
    {"PortDoesNotExist",
     {},
     {},
     1,
     {"Error: /dev/pelmora-e2e-no-such-port does not exist.",
      "See the serial ports with --list, and give the instrument's with --port."},
     {"Communicating with ZR614"},
     ANY,
     nullptr,
     {},
     "/dev/pelmora-e2e-no-such-port"},
    // A line that closes ends the transfer at once, not after the 8 s of a silent instrument.
    {"HangUpFailsAtOnce",
     {"--start-in-bootloader", "--hang-up-at-frame", "100"},
     {},
     1,
     {ARMED, FAILED, NOT_RESPONDING},
     {SUCCESS},
     99,
     "incomplete",
     {},
     nullptr,
     {nullptr, 0},
     {{ARMED, NOT_RESPONDING, 0, 7000}}},
    // Ctrl-C during the transfer asks; No lets the transfer go on to its end.
    {"InterruptDeclined",
     {"--start-in-bootloader"},
     {"--no"},
     0,
     {ARMED, "Warning, data transfer in progress.", CLOSE_QUESTION_END, "[y/n] n (--no)", SUCCESS},
     {},
     ALL_FRAMES,
     "intact",
     {},
     nullptr,
     {ARMED, 1000}},
    {"InterruptWithoutTerminal",
     {"--start-in-bootloader"},
     {},
     0,
     {ARMED, CLOSE_QUESTION_END, "[y/n] n (no terminal to ask on)", SUCCESS},
     {},
     ALL_FRAMES,
     "intact",
     {},
     nullptr,
     {ARMED, 1000}},
    // Yes abandons the transfer and releases the port, which ends the simulator's run.
    {"InterruptAccepted",
     {"--start-in-bootloader"},
     {"--yes"},
     1,
     {ARMED, CLOSE_QUESTION_END, "[y/n] y (--yes)"},
     {SUCCESS, FAILED},
     ANY,
     "incomplete",
     {},
     nullptr,
     {ARMED, 1000}},
    // Before the transfer, Ctrl-C ends the program at once, in the middle of the restart pauses.
    {"InterruptBeforeTransfer",
     {},
     {"--yes"},
     1,
     {"Entering bootloader..."},
     {ARMED, CLOSE_QUESTION_END},
     0,
     "incomplete",
     {},
     nullptr,
     {"Entering bootloader...", 200}},
    // --confirm: after the whole image the application is woken and asked for its version.
    {"ConfirmReportsTheNewVersion", {"--start-in-bootloader"}, {"--confirm"}, 0, {ARMED, SUCCESS, CONFIRMING, CONFIRMED},
     {}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0}, {}, CONFIRMED},
    {"ConfirmFindsAnotherVersion", {"--version-after-image", "3.00"}, {"--confirm", "--yes"}, 0,
     {SUCCESS, CONFIRMING, OTHER_VERSION}, {CONFIRMED}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0}, {},
     OTHER_VERSION},
    // The wait is bounded: about 10 s from the last frame.
    {"ConfirmWithoutAnswer", {"--start-in-bootloader", "--silent-after-image"}, {"--confirm"}, 0,
     {SUCCESS, CONFIRMING, NO_ANSWER_AFTER}, {CONFIRMED}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0},
     {{SUCCESS, NO_ANSWER_AFTER, 9000, 30000}}, NO_ANSWER_AFTER},
    // Ctrl-C during the wait ends the program at once: the whole image is in, and the last line
    // says so, and that its check was cut short.
    {"ConfirmInterrupted", {"--start-in-bootloader", "--silent-after-image"}, {"--confirm"}, 1,
     {SUCCESS, CONFIRMING, CHECK_INTERRUPTED}, {CLOSE_QUESTION_END, NO_ANSWER_AFTER, "interrupted before the transfer"},
     ALL_FRAMES, "intact", {}, nullptr, {CONFIRMING, 500}, {}, CHECK_INTERRUPTED},
    {"ConfirmRequiredInterrupted", {"--start-in-bootloader", "--silent-after-image"}, {"--confirm=required"}, 1,
     {SUCCESS, CONFIRMING, CHECK_INTERRUPTED}, {CLOSE_QUESTION_END, NO_ANSWER_AFTER, "interrupted before the transfer"},
     ALL_FRAMES, "intact", {}, nullptr, {CONFIRMING, 500}, {}, CHECK_INTERRUPTED},
    {"ConfirmRequiredReportsTheNewVersion", {"--start-in-bootloader"}, {"--confirm=required"}, 0, {SUCCESS, CONFIRMED},
     {}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0}, {}, CONFIRMED},
    {"ConfirmRequiredWithoutAnswer", {"--start-in-bootloader", "--silent-after-image"}, {"--confirm=required"}, 1,
     {SUCCESS, NO_ANSWER_AFTER}, {CONFIRMED}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0}, {}, NO_ANSWER_AFTER},
    {"ConfirmRequiredFindsAnotherVersion", {"--start-in-bootloader", "--version-after-image", "3.00"},
     {"--confirm=required"}, 1, {SUCCESS, OTHER_VERSION}, {CONFIRMED}, ALL_FRAMES, "intact", {}, nullptr, {nullptr, 0},
     {}, OTHER_VERSION},
};

// Test names say which scenario ran; the record itself is no reading.
void PrintTo(const Scenario& scenario, std::ostream* pStream)
{
    *pStream << scenario.name;
}

class UpdateScenario : public ::testing::TestWithParam<Scenario> {
protected:
    const TimedLine* FindLine(const std::vector<TimedLine>& lines, const std::string& text)
    {
        for (const TimedLine& line : lines) {
            if (line.text.find(text) != std::string::npos)
                return &line;
        }
        return nullptr;
    }
};

TEST_P(UpdateScenario, EndsAsExpected)
{
    const Scenario& scenario = GetParam();
    std::string strError;

    ChildProcess simulator;
    std::string strPort;
    if (scenario.port) {
        strPort = scenario.port;
    } else {
        ASSERT_TRUE(StartSimulator(&simulator, scenario.simulator, &strPort, &strError)) << strError;
    }

    std::vector<std::string> cliArgs = {UPDATER, "--port", strPort};
    cliArgs.insert(cliArgs.end(), scenario.updater.begin(), scenario.updater.end());
    ChildProcess updater;
    ASSERT_TRUE(updater.Start(cliArgs, &strError)) << strError;

    if (scenario.interrupt.afterLine) {
        TimedLine line;
        ASSERT_TRUE(updater.WaitForLine(scenario.interrupt.afterLine, UPDATER_RUN_LIMIT, &line));
        std::this_thread::sleep_for(milliseconds(scenario.interrupt.delayMs));
        updater.Signal(SIGINT);
    }
    Clock::time_point interruptedAt = Clock::now();
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    Clock::time_point endedAt = Clock::now();
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE("updater printed:\n" + Joined(output) + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, scenario.exitStatus);
    // Standard output is a pipe: no progress line, nothing redrawn.
    EXPECT_EQ(updater.RawOutput().find('\r'), std::string::npos);

    size_t nNext = 0;
    for (const std::string& expected : scenario.lines) {
        while (nNext < output.size() && output[nNext].text != expected)
            ++nNext;
        if (nNext == output.size()) {
            ADD_FAILURE() << "missing, or out of order: " << expected;
            break;
        }
        ++nNext;
    }
    if (scenario.lastLine) {
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.back().text, scenario.lastLine);
    }
    for (const std::string& absent : scenario.absentLines)
        EXPECT_EQ(FindLine(output, absent), nullptr) << "printed: " << absent;

    for (const Bound& bound : scenario.bounds) {
        const TimedLine* pFrom = FindLine(output, bound.from);
        const TimedLine* pTo = FindLine(output, bound.to);
        ASSERT_TRUE(pFrom && pTo);
        long ms = static_cast<long>(std::chrono::duration_cast<milliseconds>(pTo->at - pFrom->at).count());
        EXPECT_GE(ms, bound.minMs) << bound.from << " -> " << bound.to;
        EXPECT_LE(ms, bound.maxMs) << bound.from << " -> " << bound.to;
    }
    // Before the transfer Ctrl-C ends the program at once, not after the pauses of the restart.
    if (scenario.interrupt.afterLine && scenario.exitStatus != 0) {
        EXPECT_LT(std::chrono::duration_cast<milliseconds>(endedAt - interruptedAt).count(), 2000);
    }

    if (scenario.port)
        return;
    // The simulator's run ends when the updater has released the port.
    int nSimStatus = simulator.Wait(SIMULATOR_END_LIMIT);
    std::vector<TimedLine> simOutput = simulator.Output();
    std::vector<TimedLine> simLog = simulator.Errors();
    SCOPED_TRACE("simulator printed:\n" + Joined(simOutput) + Joined(simLog));
    int nFrames = -1;
    std::string strImage;
    ASSERT_TRUE(ParseReport(simOutput, &nFrames, &strImage));
    EXPECT_EQ(strImage, scenario.image);
    EXPECT_EQ(nSimStatus, strImage == "intact" ? 0 : 1);
    if (scenario.frames != ANY) {
        EXPECT_EQ(nFrames, scenario.frames);
    }
    if (!scenario.simEvents.empty()) {
        EXPECT_EQ(SimulatorEvents(simLog), scenario.simEvents);
    }
}

INSTANTIATE_TEST_SUITE_P(CliAgainstSimulator, UpdateScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const ::testing::TestParamInfo<Scenario>& caseInfo) { return caseInfo.param.name; });

// zr614-sim --quiet writes nothing on standard error, neither the dialogue nor how its run ended:
// after an update, and after its own time-out.
TEST(SimulatorQuiet, WritesNothingOnStandardError)
{
    for (bool bUpdate : {true, false}) {
        SCOPED_TRACE(bUpdate ? "after an update" : "after its time-out");
        ChildProcess simulator;
        std::string strDevice;
        std::string strError;
        std::vector<std::string> options = {"--quiet", "--start-in-bootloader"};
        if (!bUpdate)
            options.insert(options.end(), {"--timeout", "100"});
        ASSERT_TRUE(StartSimulator(&simulator, options, &strDevice, &strError)) << strError;
        if (bUpdate) {
            ChildProcess updater;
            ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice}, &strError)) << strError;
            EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0);
        }
        EXPECT_EQ(simulator.Wait(SIMULATOR_END_LIMIT), bUpdate ? 0 : 1);
        EXPECT_EQ(Joined(simulator.Errors()), "");
        int nFrames = -1;
        std::string strImage;
        EXPECT_TRUE(ParseReport(simulator.Output(), &nFrames, &strImage)) << "the report stays on standard output";
    }
}

}  // namespace
