// signals_test.cpp: pelmora-cli against zr614-sim when its output is closed or goes away, and under Ctrl-C, SIGHUP and SIGTERM.
#include "json_lines.h"
#include "scratch_directory.h"
#include "simulator_run.h"
#include "tmux_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const ARMED = "Downloading new firmware...";
// The restart command has just gone out.
const char* const RESTARTED = "Initializing bootloader...";
const char* const STILL_IN_APPLICATION =
    "interrupted before the transfer: no firmware was sent to the instrument, which still runs its application";
const char* const LEFT_IN_BOOTLOADER =
    "interrupted before the transfer: run the update again: the instrument waits in its bootloader";
const char* const CLOSE_QUESTION_END = "Are you sure you want to exit?";
const char* const CONFIRMING = "Waiting for ZR614 to report its version...";
const char* const CHECK_INTERRUPTED =
    "the image of version 3.01 was sent whole and accepted; the check of the version that ZR614 reports was interrupted";
// Well into the transfer, far from its end.
const milliseconds INTO_THE_TRANSFER(1000);
// Ctrl-C must show the question at once; this only fails when it waits for a tick's 8 s.
const milliseconds QUESTION_SHOWN_LIMIT(2000);

std::string ReadWhole(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct SimulatorEnd {
    int nStatus = -1;
    int nFrames = -1;
    std::string strImage;
};

SimulatorEnd EndOf(ChildProcess& simulator)
{
    SimulatorEnd end;
    end.nStatus = simulator.Wait(SIMULATOR_END_LIMIT);
    ParseReport(simulator.Output(), &end.nFrames, &end.strImage);
    return end;
}

class Signals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.Path().empty()); }

    void StartSimulatorWith(const std::vector<std::string>& options)
    {
        std::string strError;
        ASSERT_TRUE(StartSimulator(&simulator, options, &strDevice, &strError)) << strError;
    }

    // pelmora-cli --port DEVICE and the arguments, through `bash -c SCRIPT`, where "$@" is the
    // command; the script's output is the test's to read.
    void StartThroughShell(const std::string& strScript, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"/bin/bash", "-c", strScript, "pelmora-cli", UPDATER, "--port", strDevice};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string strError;
        ASSERT_TRUE(updater.Start(argv, &strError)) << strError;
    }

    void WaitFor(const char* pszText, TimedLine* pLine = nullptr)
    {
        TimedLine line;
        ASSERT_TRUE(updater.WaitForLine(pszText, UPDATER_RUN_LIMIT, &line)) << "never shown: " << pszText;
        if (pLine)
            *pLine = line;
    }

    ScratchDirectory scratch{"signals"};
    const std::string& strDir = scratch.Path();
    std::string strDevice;
    ChildProcess simulator;
    ChildProcess updater;
};

// Started with standard output closed, the program must not open the port as descriptor 1 and
// send its status lines to the instrument.
TEST_F(Signals, ClosedStandardOutputIsNoPort)
{
    StartSimulatorWith({"--start-in-bootloader", "--record", strDir + "/line"});
    StartThroughShell("exec \"$@\" >&-", {"--yes"});
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << Joined(updater.Errors());
    SimulatorEnd end = EndOf(simulator);
    EXPECT_EQ(end.strImage, "intact");
    EXPECT_EQ(ReadWhole(strDir + "/line.in").find("Communicating"), std::string::npos);
}

// A reader that goes away after the first line (| head -n 1) ends no transfer; the exit status
// still tells the outcome.
TEST_F(Signals, ClosedPipeEndsNoTransfer)
{
    StartSimulatorWith({});
    StartThroughShell("\"$@\" | head -n 1; echo \"updater exit ${PIPESTATUS[0]}\"", {"--yes"});
    WaitFor("updater exit");
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0);
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Communicating with ZR614");
    EXPECT_EQ(output[1].text, "updater exit 0");
    EXPECT_EQ(EndOf(simulator).strImage, "intact");
}

// The terminal window is closed during the transfer, the program being the terminal's own: the
// transfer runs to its end, as the simulator and the transcript tell.
TEST_F(Signals, ClosedTerminalWindowLetsTheTransferEnd)
{
    TmuxSession terminal;
    std::string strError;
    if (!terminal.Start(80, 24, &strError))
        GTEST_SKIP() << strError;
    StartSimulatorWith({"--start-in-bootloader"});
    const std::string strTrace = strDir + "/t.txt";
    terminal.Run(std::string("exec ") + UPDATER + " --port " + strDevice + " --trace " + strTrace);
    ASSERT_TRUE(terminal.WaitForText("%", UPDATER_RUN_LIMIT)) << terminal.ScreenText();
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    terminal.HangUp();
    SimulatorEnd end = EndOf(simulator);
    EXPECT_EQ(end.strImage, "intact");
    EXPECT_EQ(end.nFrames, 307);
    EXPECT_NE(ReadWhole(strTrace).find(std::string("message  ") + SUCCESS), std::string::npos) << ReadWhole(strTrace);
}

// The terminal hangs up during the transfer: the transfer runs to its end and the exit status
// says it succeeded.
TEST_F(Signals, HangUpDuringTheTransferLetsItEnd)
{
    StartSimulatorWith({"--start-in-bootloader"});
    std::string strError;
    ASSERT_TRUE(updater.StartOnTerminal({UPDATER, "--port", strDevice}, &strError)) << strError;
    WaitFor(ARMED);
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    updater.Signal(SIGHUP);
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << updater.RawOutput();
    SimulatorEnd end = EndOf(simulator);
    EXPECT_EQ(end.strImage, "intact");
    EXPECT_EQ(end.nFrames, 307);
}

struct EndRequest {
    const char* name;
    int nSignal;
    std::vector<std::string> options;  // the updater's besides --port
    const char* afterLine;             // the signal comes this long after this line
    milliseconds delay;
    std::vector<std::string> lines;    // the updater prints these, in this order
    const char* image;                 // the simulator's verdict
    const char* result = "interrupted";  // in the record
    std::vector<std::string> simulator = {};  // the simulator's options besides --record
};

const EndRequest END_REQUESTS[] = {
    // Told to end during the transfer, the program abandons it between two frames, releases the
    // port and says what became of the update.
    {"TerminateDuringTheTransfer", SIGTERM, {}, ARMED, INTO_THE_TRANSFER,
     {ARMED, "transfer abandoned as the program was told to end after "}, "incomplete"},
    {"TerminateWhileAsking", SIGTERM, {}, CLOSE_QUESTION_END, milliseconds(200),
     {ARMED, "transfer abandoned as the program was told to end after "}, "incomplete"},
    // Before the transfer nothing needs protecting: the program ends at once, and says where the
    // instrument stands: in its application before the restart command, in its bootloader after.
    {"InterruptBeforeTheTransfer", SIGINT, {"--yes"}, "Entering bootloader...", milliseconds(200),
     {"Entering bootloader...", STILL_IN_APPLICATION}, "incomplete"},
    {"TerminateBeforeTheTransfer", SIGTERM, {"--yes"}, "Entering bootloader...", milliseconds(200),
     {"Entering bootloader...", STILL_IN_APPLICATION}, "incomplete"},
    // In the second's pause before the restart command: held before its first byte.
    {"InterruptInThePauseBeforeTheRestart", SIGINT, {"--yes"}, "Entering bootloader...", milliseconds(600),
     {"Entering bootloader...", STILL_IN_APPLICATION}, "incomplete"},
    {"InterruptAfterTheRestartCommand", SIGINT, {"--yes"}, RESTARTED, milliseconds(200),
     {RESTARTED, LEFT_IN_BOOTLOADER}, "incomplete"},
    {"TerminateAfterTheRestartCommand", SIGTERM, {"--yes"}, RESTARTED, milliseconds(200),
     {RESTARTED, LEFT_IN_BOOTLOADER}, "incomplete"},
    // Yes to the close question: the end of the run is a line of its own as well.
    {"AbandonedAtTheUsersRequest", SIGINT, {"--yes"}, ARMED, INTO_THE_TRANSFER,
     {ARMED, CLOSE_QUESTION_END, "[y/n] y (--yes)", "transfer abandoned at the user's request after "},
     "incomplete"},
    // --confirm waits for the version: the whole image is in, and only its check is cut short.
    {"InterruptDuringTheConfirmation", SIGINT, {"--confirm"}, CONFIRMING, milliseconds(500),
     {SUCCESS, CONFIRMING, CHECK_INTERRUPTED}, "intact", "sent", {"--start-in-bootloader", "--silent-after-image"}},
    {"TerminateDuringTheRequiredConfirmation", SIGTERM, {"--confirm=required"}, CONFIRMING, milliseconds(500),
     {SUCCESS, CONFIRMING, CHECK_INTERRUPTED}, "intact", "sent", {"--start-in-bootloader", "--silent-after-image"}},
};

void PrintTo(const EndRequest& request, std::ostream* pStream)
{
    *pStream << request.name;
}

class SignalsEnd : public Signals, public ::testing::WithParamInterface<EndRequest> {};

TEST_P(SignalsEnd, EndsWithALineThatSaysWhatHappened)
{
    const EndRequest& request = GetParam();
    std::vector<std::string> simulatorOptions = {"--record", strDir + "/line"};
    simulatorOptions.insert(simulatorOptions.end(), request.simulator.begin(), request.simulator.end());
    StartSimulatorWith(simulatorOptions);
    const std::string strLog = strDir + "/updates.jsonl";
    const std::string strTrace = strDir + "/trace.txt";
    std::vector<std::string> argv = {UPDATER, "--port", strDevice, "--log", strLog, "--trace", strTrace};
    argv.insert(argv.end(), request.options.begin(), request.options.end());
    std::string strError;
    // On a terminal the close question stays open for the request to meet it.
    if (std::string(request.afterLine) == CLOSE_QUESTION_END) {
        ASSERT_TRUE(updater.StartOnTerminal(argv, &strError)) << strError;
        WaitFor(ARMED);
        std::this_thread::sleep_for(INTO_THE_TRANSFER);
        ASSERT_TRUE(updater.Type("\x03"));
    } else {
        ASSERT_TRUE(updater.Start(argv, &strError)) << strError;
    }
    WaitFor(request.afterLine);
    std::this_thread::sleep_for(request.delay);
    updater.Signal(request.nSignal);

    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE(Joined(output) + Joined(updater.Errors()));
    size_t nNext = 0;
    for (const std::string& strExpected : request.lines) {
        while (nNext < output.size() && output[nNext].text.find(strExpected) == std::string::npos)
            ++nNext;
        ASSERT_LT(nNext, output.size()) << "missing, or out of order: " << strExpected;
    }
    EXPECT_EQ(nNext + 1, output.size()) << "the last line tells the end";
    if (request.lines.front() != SUCCESS) {
        EXPECT_EQ(updater.RawOutput().find(SUCCESS), std::string::npos);
    }
    // The record says what the last line says.
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("result"), request.result);
    EXPECT_NE(records[0].at("message").find(request.lines.back()), std::string::npos) << records[0].at("message");
    // So does the transcript.
    std::string strTranscript = ReadWhole(strTrace);
    ASSERT_FALSE(strTranscript.empty());
    strTranscript.pop_back();
    const std::string strLastNote = strTranscript.substr(strTranscript.rfind('\n') + 1);
    EXPECT_NE(strLastNote.find(request.lines.back()), std::string::npos) << strTranscript;
    // The simulator's run ends only once the port is released.
    EXPECT_EQ(EndOf(simulator).strImage, request.image);
    // A line of the dialogue goes out whole or not at all: a piece of one would be completed by
    // the next run's wake-up.
    if (request.lines.back() == STILL_IN_APPLICATION) {
        const std::string strReceived = ReadWhole(strDir + "/line.in");
        ASSERT_GE(strReceived.size(), 2u);
        EXPECT_EQ(strReceived.substr(strReceived.size() - 2), "\r\n") << strReceived;
    }
}

// The run begins to end while the log's record waits on a slow disk: the port that was preparing
// must not start its transfer meanwhile, and the record and the last line say what went out. The
// disk holds the record until the transfer has begun, or far beyond the moment it would have.
TEST_F(Signals, NoTransferStartsOnceTheRunHasBegunToEnd)
{
    const milliseconds TRANSFER_WOULD_HAVE_BEGUN(6000);
    StartSimulatorWith({});
    const std::string strLog = strDir + "/updates.jsonl";
    const std::string strGate = strDir + "/disk-done";
    // A sanitizer's runtime would want to come first; the gate only replaces fsync.
    const char* pszSanitizer = std::getenv("ASAN_OPTIONS");
    const std::string strSanitizer = pszSanitizer ? pszSanitizer : "";
    setenv("ASAN_OPTIONS", (strSanitizer + (pszSanitizer ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
    setenv("LD_PRELOAD", FSYNC_GATE_PATH, 1);
    setenv("PELMORA_FSYNC_GATE", strGate.c_str(), 1);
    std::string strError;
    bool bStarted = updater.Start({UPDATER, "--port", strDevice, "--yes", "--log", strLog}, &strError);
    unsetenv("LD_PRELOAD");
    unsetenv("PELMORA_FSYNC_GATE");
    if (pszSanitizer)
        setenv("ASAN_OPTIONS", strSanitizer.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(bStarted) << strError;
    WaitFor(RESTARTED);
    updater.Signal(SIGINT);
    TimedLine frame;
    simulator.WaitForErrorLine("frame 1 accepted", TRANSFER_WOULD_HAVE_BEGUN, &frame);
    std::ofstream(strGate).put('\n');

    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE(Joined(output) + Joined(updater.Errors()));
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back().text, LEFT_IN_BOOTLOADER);
    EXPECT_EQ(EndOf(simulator).nFrames, 0);
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("frames_sent"), "0");
    EXPECT_EQ(records[0].at("message"), LEFT_IN_BOOTLOADER);
}

// Another program holds the log's lock, and the record of the update waits for it. A signal then
// ends the run at once: the last line says that the record is lost, the log holds nothing of it,
// and the exit status is the update's: after the whole update, or before the transfer (--yes, the
// signal 200 ms into the restart's pauses).
struct HeldLogCase {
    const char* name;
    int nSignal;
    bool bBeforeTheTransfer;
    int nStatus;
};

const HeldLogCase HELD_LOG_CASES[] = {
    {"InterruptAfterTheUpdate", SIGINT, false, 0},
    {"TerminateAfterTheUpdate", SIGTERM, false, 0},
    {"HangUpAfterTheUpdate", SIGHUP, false, 0},
    {"InterruptBeforeTheTransfer", SIGINT, true, 1},
    {"TerminateBeforeTheTransfer", SIGTERM, true, 1},
};

void PrintTo(const HeldLogCase& heldCase, std::ostream* pStream)
{
    *pStream << heldCase.name;
}

class SignalsWithTheLogHeld : public Signals, public ::testing::WithParamInterface<HeldLogCase> {};

TEST_P(SignalsWithTheLogHeld, EndTheRunAndLoseTheRecord)
{
    const HeldLogCase& heldCase = GetParam();
    StartSimulatorWith(heldCase.bBeforeTheTransfer ? std::vector<std::string>() : std::vector<std::string>{"--start-in-bootloader"});
    const std::string strLog = strDir + "/updates.jsonl";
    std::ofstream(strLog) << "{\"earlier\":1}\n";
    const int nHolder = open(strLog.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(flock(nHolder, LOCK_EX), 0);
    std::string strError;
    ASSERT_TRUE(updater.StartOnTerminal({UPDATER, "--port", strDevice, "--log", strLog, "--yes"}, &strError))
        << strError;
    if (heldCase.bBeforeTheTransfer) {
        WaitFor("Entering bootloader...");
        std::this_thread::sleep_for(milliseconds(200));
    } else {
        // The simulator's run ends as the port is released, before the record is written.
        EXPECT_EQ(EndOf(simulator).strImage, "intact");
    }
    updater.Signal(heldCase.nSignal);

    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), heldCase.nStatus);
    close(nHolder);
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE(updater.RawOutput());
    // The terminal ends each line with "\r\n"; the end of the program may add an empty line.
    for (TimedLine& line : output) {
        if (!line.text.empty() && line.text.back() == '\r')
            line.text.pop_back();
    }
    while (!output.empty() && output.back().text.empty())
        output.pop_back();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back().text, "pelmora-cli: warning: cannot write to the log " + strLog +
                                      ": another program still held its lock as the run ended; the record of the "
                                      "update on " + strDevice + " is lost");
    EXPECT_EQ(ReadWhole(strLog), "{\"earlier\":1}\n");
    const std::string strRaw = updater.RawOutput();
    EXPECT_NE(strRaw.find(heldCase.bBeforeTheTransfer ? STILL_IN_APPLICATION : SUCCESS), std::string::npos);
    if (heldCase.bBeforeTheTransfer) {
        EXPECT_EQ(EndOf(simulator).strImage, "incomplete");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsWithTheLogHeld, ::testing::ValuesIn(HELD_LOG_CASES),
                         [](const ::testing::TestParamInfo<HeldLogCase>& caseInfo) { return caseInfo.param.name; });

INSTANTIATE_TEST_SUITE_P(Signals, SignalsEnd, ::testing::ValuesIn(END_REQUESTS),
                         [](const ::testing::TestParamInfo<EndRequest>& caseInfo) { return caseInfo.param.name; });

// Ctrl-C while no transfer runs ends the run at once, and still with the table of every port: the
// one that had failed already, and the one interrupted in the restart's pauses.
TEST_F(Signals, InterruptBeforeAnyTransferStillSummarisesEveryPort)
{
    StartSimulatorWith({});
    const std::string strMissing = strDir + "/no-such-port";
    std::string strError;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strMissing, "--port", strDevice, "--yes"}, &strError)) << strError;
    WaitFor((strDevice + ": Entering bootloader...").c_str());
    std::this_thread::sleep_for(milliseconds(200));
    updater.Signal(SIGINT);
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE(Joined(output));
    ASSERT_GE(output.size(), 3u);
    const std::string strMissingRow = output[output.size() - 2].text;
    const std::string strInterruptedRow = output.back().text;
    EXPECT_EQ(strMissingRow.rfind(strMissing + " ", 0), 0u);
    EXPECT_NE(strMissingRow.find(" failed "), std::string::npos);
    EXPECT_NE(strMissingRow.find("Error: " + strMissing + " does not exist."), std::string::npos);
    EXPECT_EQ(strInterruptedRow.rfind(strDevice + " ", 0), 0u);
    EXPECT_NE(strInterruptedRow.find(" interrupted "), std::string::npos);
    EXPECT_NE(strInterruptedRow.find("interrupted before the transfer"), std::string::npos);
    EXPECT_EQ(output[output.size() - 3].text.rfind("port ", 0), 0u) << "the table's header";
    EXPECT_EQ(EndOf(simulator).strImage, "incomplete");
}

// One port's downgrade question holds the terminal while another port transfers. Ctrl-C waits for
// that question to be answered, but a request to end is still heard: the transfer is abandoned and
// the run ends with its table, the question never answered.
TEST_F(Signals, RequestToEndIsHeardWhileAnotherQuestionHoldsTheTerminal)
{
    ChildProcess newer;
    std::string strNewer;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&newer, {"--version-text", "3.10"}, &strNewer, &strError)) << strError;
    StartSimulatorWith({"--start-in-bootloader", "--answer-delay", "20"});
    ASSERT_TRUE(updater.StartOnTerminal({UPDATER, "--port", strNewer, "--port", strDevice}, &strError)) << strError;
    WaitFor("Are you sure you want to down grade to version 3.01?");
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    ASSERT_TRUE(updater.Type("\x03"));
    std::this_thread::sleep_for(milliseconds(200));
    updater.Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    std::vector<TimedLine> output = updater.Output();
    SCOPED_TRACE(updater.RawOutput());
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(output[output.size() - 2].text.rfind(strNewer + " ", 0), 0u);
    EXPECT_NE(output[output.size() - 2].text.find(STILL_IN_APPLICATION), std::string::npos);
    EXPECT_EQ(output.back().text.rfind(strDevice + " ", 0), 0u);
    EXPECT_NE(output.back().text.find("transfer abandoned as the program was told to end"), std::string::npos);
    EXPECT_EQ(EndOf(simulator).strImage, "incomplete");
}

// While a tick waits up to 8 s for a silent instrument's answer, Ctrl-C still shows the question
// at once; the answer takes effect once the tick is over.
TEST_F(Signals, CtrlCIsAnsweredWhileATickWaits)
{
    StartSimulatorWith({"--start-in-bootloader", "--silent-at-frame", "20"});
    std::string strError;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice, "--yes"}, &strError)) << strError;
    WaitFor(ARMED);
    // Frame 20 goes out some 200 ms after the transfer is armed; its tick then waits 8 s.
    std::this_thread::sleep_for(INTO_THE_TRANSFER);
    Clock::time_point interruptedAt = Clock::now();
    updater.Signal(SIGINT);
    TimedLine question;
    WaitFor(CLOSE_QUESTION_END, &question);
    EXPECT_LT(std::chrono::duration_cast<milliseconds>(question.at - interruptedAt).count(),
              QUESTION_SHOWN_LIMIT.count());
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    EXPECT_EQ(EndOf(simulator).nFrames, 19);
}

// Between two instruments --wait has no transfer to protect: told to end, it ends the loop with
// its count, as Ctrl-C does.
TEST_F(Signals, TerminateWhileWaitingForAnInstrumentEndsTheLoop)
{
    const std::string strSysfs = strDir + "/sys";
    std::filesystem::create_directories(strSysfs + "/class/tty");
    setenv("PELMORA_SYSFS_ROOT", strSysfs.c_str(), 1);
    std::string strError;
    ASSERT_TRUE(updater.Start({UPDATER, "--wait", "--yes"}, &strError)) << strError;
    WaitFor("Waiting for a ZR614 (Ctrl-C ends)...");
    updater.Signal(SIGTERM);
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    unsetenv("PELMORA_SYSFS_ROOT");
    EXPECT_EQ(nStatus, 0) << updater.RawOutput();
    std::vector<TimedLine> output = updater.Output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back().text, "0 updated, 0 failed");
}

}  // namespace
