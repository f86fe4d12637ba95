// log_json_test.cpp: pelmora-cli --log and --json against zr614-sim: the record of each kind of result, hostile
// replies, logs that cannot be opened or written, two programs logging to one file, and the JSON events.
#include "json_lines.h"
#include "scratch_directory.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using std::chrono::milliseconds;

std::string WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath, std::ios::binary) << strText;
    return strPath;
}

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const ARMED = "Downloading new firmware...";

struct SLogCase {
    const char* pszName;
    std::vector<std::string> simulator;
    std::vector<std::string> updater;
    int nExitStatus;
    Fields expected;                 // fields of the record, as READ_JSON_LINES shows them
    bool bInterruptAfterArming = false;  // Ctrl-C a second into the transfer
};

// A reply with a quote and a brace that would end the string and the object, a backslash,
// control bytes, bytes that are no UTF-8, a C1 control as UTF-8 and as a bare byte, and a
// direction override.
const std::string HOSTILE_VERSION = "3.00 \"},\\\x01\x1b[2J\xff\xfe\xc2\x9b\xe2\x80\xae\x9b";

const SLogCase LOG_CASES[] = {
    {"Updated", {}, {"--yes"}, 0,
     {{"result", "updated"}, {"branch", "application"}, {"version_before", "3.00"},
      {"wake_up_reply", "ZR614 VER 3.00"}, {"message", SUCCESS}, {"bytes_sent", "46524"},
      {"frames_sent", "307"}, {"retries", "0"}}},
    {"FailedAfterRefusals", {"--start-in-bootloader", "--refuse-frame", "10", "--refuse-times", "4"}, {}, 1,
     {{"result", "failed"}, {"branch", "bootloader"}, {"version_before", "null"}, {"wake_up_reply", "ZR614 BOOT"},
      {"message", "Firmware update failed.\\r\\nData send = 1460. Frames sent = 9"}, {"bytes_sent", "1460"},
      {"frames_sent", "9"}, {"retries", "4"}}},
    {"DowngradeDeclined", {"--version-text", "3.10"}, {"--no"}, 1,
     {{"result", "declined"}, {"branch", "application"}, {"version_before", "3.10"},
      {"message", "downgrade declined: The ZR614 is running a newer firmware version(3.10). No firmware was sent: the ZR614 still runs its firmware 3.10."},
      {"frames_sent", "0"}}},
    {"Interrupted", {"--start-in-bootloader"}, {"--yes"}, 1,
     {{"result", "interrupted"}, {"branch", "bootloader"}, {"retries", "0"}}, true},
    // --confirm records the version that the instrument reports after the update.
    {"Confirmed", {"--start-in-bootloader"}, {"--confirm"}, 0,
     {{"result", "updated"}, {"message", SUCCESS}, {"confirmed_version", "3.01"}}},
    {"ConfirmedAnotherVersion", {"--start-in-bootloader", "--version-after-image", "3.00"}, {"--confirm"}, 0,
     {{"result", "updated"}, {"message", SUCCESS}, {"confirmed_version", "3.00"}}},
    // The version as the instrument sent it: 3.009 is no 3.01, though it shows as 3.01 in two decimals.
    {"ConfirmRequiredNearlyTheVersion", {"--start-in-bootloader", "--version-after-image", "3.009"},
     {"--confirm=required"}, 1,
     {{"result", "failed"}, {"message", "ZR614 now reports version 3.009, not 3.01"}, {"confirmed_version", "3.009"}}},
    {"ConfirmRequiredAnotherSpelling", {"--start-in-bootloader", "--version-after-image", "3.010"},
     {"--confirm=required"}, 0, {{"result", "updated"}, {"message", SUCCESS}, {"confirmed_version", "3.010"}}},
    {"ConfirmRequiredWithoutAnswer", {"--start-in-bootloader", "--silent-after-image"}, {"--confirm=required"}, 1,
     {{"result", "failed"}, {"message", "ZR614 did not answer after the update: version 3.01 is not confirmed"},
      {"confirmed_version", "null"}, {"frames_sent", "307"}}},
    {"HostileReply", {"--version-text", HOSTILE_VERSION}, {"--yes"}, 0,
     {{"result", "updated"}, {"wake_up_reply", "ZR614 VER 3.00 \"},\\\\\\x01\\x1b[2J\\xff\\xfe\\x9b\\u202e\\x9b"},
      {"version_before", "3.00"}}},
};

void PrintTo(const SLogCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class LogRecord : public ::testing::TestWithParam<SLogCase> {};

TEST_P(LogRecord, HoldsWhatTheUpdateDid)
{
    const SLogCase& c = GetParam();
    ScratchDirectory scratch("e2e-log");
    const std::string strLog = scratch.Path() + "/updates.jsonl";
    // What was in the file stays there.
    WriteFile(strLog, "{\"earlier\":true}\n");
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, c.simulator, &strDevice, &strError)) << strError;
    std::vector<std::string> argv = {UPDATER, "--port", strDevice, "--log", strLog};
    argv.insert(argv.end(), c.updater.begin(), c.updater.end());
    ChildProcess updater;
    ASSERT_TRUE(updater.Start(argv, &strError)) << strError;
    if (c.bInterruptAfterArming) {
        TimedLine line;
        ASSERT_TRUE(updater.WaitForLine(ARMED, UPDATER_RUN_LIMIT, &line));
        std::this_thread::sleep_for(milliseconds(1000));
        updater.Signal(SIGINT);
    }
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), c.nExitStatus) << updater.RawOutput() << Joined(updater.Errors());

    // Valid JSON as they are, but a reader that shows the log must not meet them raw.
    std::ifstream file(strLog, std::ios::binary);
    const std::string strRaw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char* pszHidden : {"\xc2\x9b", "\xe2\x80\xae"})
        EXPECT_EQ(strRaw.find(pszHidden), std::string::npos) << strRaw;
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("earlier"), "true");
    Fields record = records[1];
    for (const auto& field : c.expected)
        EXPECT_EQ(record[field.first], field.second) << field.first;
    EXPECT_TRUE(std::regex_match(record["time"], std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}Z")))
        << record["time"];
    EXPECT_FALSE(record["host"].empty());
    EXPECT_EQ(record["program"], "pelmora-cli 1.0");
    EXPECT_EQ(record["firmware"], "3.01");
    EXPECT_TRUE(std::regex_match(record["image_sha256"], std::regex("[0-9a-f]{64}"))) << record["image_sha256"];
    EXPECT_EQ(record["port"], strDevice);
    EXPECT_TRUE(std::regex_match(record["duration_ms"], std::regex("[0-9]+"))) << record["duration_ms"];
}

INSTANTIATE_TEST_SUITE_P(Results, LogRecord, ::testing::ValuesIn(LOG_CASES),
                         [](const ::testing::TestParamInfo<SLogCase>& caseInfo) { return caseInfo.param.pszName; });

struct SBadLogCase {
    const char* pszName;
    const char* pszPath;  // "$DIR" stands for a scratch directory
    const char* pszReason;
    bool bFifo = false;   // the path is made a FIFO that only its owner may write and no one reads
};

const SBadLogCase BAD_LOG_CASES[] = {
    {"Directory", "$DIR", "Is a directory"},
    {"MissingDirectory", "$DIR/no/such/dir/updates.jsonl", "No such file or directory"},
    // Its open would wait for a reader, and no signal would end the run meanwhile.
    {"FifoWithoutReader", "$DIR/fifo", "No such device or address", true},
};

void PrintTo(const SBadLogCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class UnusableLog : public ::testing::TestWithParam<SBadLogCase> {};

// The run ends at once with exit status 2, and the instrument hears nothing.
TEST_P(UnusableLog, EndsTheRunBeforeAnyPortIsTouched)
{
    ScratchDirectory scratch("e2e-badlog");
    std::string strPath = GetParam().pszPath;
    strPath.replace(0, 4, scratch.Path());
    if (GetParam().bFifo) {
        ASSERT_EQ(mkfifo(strPath.c_str(), 0200), 0);
    }
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    ChildProcess updater;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice, "--yes", "--log", strPath}, &strError)) << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 2);
    EXPECT_EQ(Joined(updater.Errors()),
              "pelmora-cli: cannot open the log " + strPath + ": " + GetParam().pszReason + "\n");
    EXPECT_EQ(updater.RawOutput(), "");
    simulator.Signal(SIGTERM);
    simulator.Wait(SIMULATOR_END_LIMIT);
    EXPECT_EQ(SimulatorEvents(simulator.Errors()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Paths, UnusableLog, ::testing::ValuesIn(BAD_LOG_CASES),
                         [](const ::testing::TestParamInfo<SBadLogCase>& caseInfo) { return caseInfo.param.pszName; });

// A full disk: the update goes on to its end; the lost record is said on standard error.
TEST(LogOnAFullDisk, WarnsAndLetsTheUpdateFinish)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {"--start-in-bootloader"}, &strDevice, &strError)) << strError;
    ChildProcess updater;
    ASSERT_TRUE(updater.Start({UPDATER, "--port", strDevice, "--log", "/dev/full"}, &strError)) << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0);
    std::vector<std::string> output;
    for (const TimedLine& line : updater.Output())
        output.push_back(line.text);
    EXPECT_NE(std::find(output.begin(), output.end(), SUCCESS), output.end()) << updater.RawOutput();
    EXPECT_EQ(Joined(updater.Errors()), "pelmora-cli: warning: cannot write to the log /dev/full: No space left on "
                                        "device; the record of the update on " +
                                            strDevice + " is lost\n");
}

// A record cut by the limit on the file's size is taken back, and a fragment that another writer
// left gets a line end: the next run's record is a line of its own that parses.
TEST(LogCutShort, NextRecordStartsALineOfItsOwn)
{
    ScratchDirectory scratch("e2e-cutlog");
    const std::string strLog = scratch.Path() + "/updates.jsonl";
    const std::string strPort = scratch.Path() + "/absent";
    // Some 1000 bytes: the limit of 1024 (ulimit -f 1) cuts the next record.
    const std::string strEarlier = "{\"earlier\":\"" + std::string(984, 'x') + "\"}\n";
    WriteFile(strLog, strEarlier);
    ChildProcess cut;
    std::string strError;
    ASSERT_TRUE(cut.Start({"/bin/bash", "-c", "ulimit -f 1; exec \"$@\"", "pelmora-cli", UPDATER, "--port", strPort,
                           "--log", strLog},
                          &strError))
        << strError;
    EXPECT_EQ(cut.Wait(UPDATER_RUN_LIMIT), 1);
    EXPECT_EQ(Joined(cut.Errors()), "pelmora-cli: warning: cannot write to the log " + strLog +
                                        ": File too large; the record of the update on " + strPort + " is lost\n");

    const std::string strFragment = "{\"time\":\"2026-12-24T14:";
    std::ofstream(strLog, std::ios::binary | std::ios::app) << strFragment;
    ChildProcess next;
    ASSERT_TRUE(next.Start({UPDATER, "--port", strPort, "--log", strLog}, &strError)) << strError;
    EXPECT_EQ(next.Wait(UPDATER_RUN_LIMIT), 1);

    std::ifstream log(strLog, std::ios::binary);
    std::string strLine;
    std::vector<std::string> lines;
    while (std::getline(log, strLine))
        lines.push_back(strLine);
    ASSERT_EQ(lines.size(), 3u) << Joined(next.Errors());
    EXPECT_EQ(lines[0] + "\n", strEarlier);
    EXPECT_EQ(lines[1], strFragment);
    std::vector<Fields> records = ReadJsonLines(WriteFile(scratch.Path() + "/last.jsonl", lines[2] + "\n"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("port"), strPort);
    EXPECT_EQ(records[0].at("result"), "failed");
}

// Two programs at once, each with many ports that fail at once: every record is a whole line,
// and none is lost.
TEST(LogOfTwoPrograms, KeepsEveryRecordWhole)
{
    const int PORTS_EACH = 25;
    ScratchDirectory scratch("e2e-twolog");
    const std::string strLog = scratch.Path() + "/updates.jsonl";
    ChildProcess programs[2];
    std::set<std::string> expectedPorts;
    for (int nProgram = 0; nProgram < 2; ++nProgram) {
        std::vector<std::string> argv = {UPDATER, "--log", strLog};
        for (int i = 0; i < PORTS_EACH; ++i) {
            std::string strPort = scratch.Path() + "/absent-" + std::to_string(nProgram) + "-" + std::to_string(i);
            argv.insert(argv.end(), {"--port", strPort});
            expectedPorts.insert(strPort);
        }
        std::string strError;
        ASSERT_TRUE(programs[nProgram].Start(argv, &strError)) << strError;
    }
    for (ChildProcess& program : programs)
        EXPECT_EQ(program.Wait(UPDATER_RUN_LIMIT), 1);

    std::set<std::string> loggedPorts;
    for (const Fields& record : ReadJsonLines(strLog)) {
        EXPECT_EQ(record.at("result"), "failed");
        loggedPorts.insert(record.at("port"));
    }
    EXPECT_EQ(loggedPorts, expectedPorts);
}

// The statuses and messages of the JSON events, in order, one entry per line of a message.
std::vector<std::string> EventTexts(const std::vector<Fields>& events, std::string* pstrKinds)
{
    std::vector<std::string> texts;
    for (const Fields& event : events) {
        const std::string& strKind = event.at("event");
        *pstrKinds += strKind + " ";
        if (strKind != "status" && strKind != "message")
            continue;
        std::string strText = event.at("text");
        for (std::string::size_type nAt; (nAt = strText.find("\\r\\n")) != std::string::npos;) {
            texts.push_back(strText.substr(0, nAt));
            strText.erase(0, nAt + 4);
        }
        texts.push_back(strText);
    }
    return texts;
}

struct SJsonCase {
    const char* pszName;
    std::vector<std::string> simulator;
    std::vector<std::string> updater;
    int nExitStatus;
    const char* pszKinds;  // the kinds of the events in order, progress left out
};

const SJsonCase JSON_CASES[] = {
    {"Updated", {}, {"--yes"}, 0, "status status status status message result summary "},
    {"Refused", {"--start-in-bootloader", "--refuse-frame", "10", "--refuse-times", "4"}, {}, 1,
     "status status status message message result summary "},
    {"Declined", {"--version-text", "3.10"}, {"--no"}, 1, "status status question answer status result summary "},
    {"Confirmed", {"--start-in-bootloader"}, {"--confirm"}, 0, "status status status message status message result summary "},
};

void PrintTo(const SJsonCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class JsonEvents : public ::testing::TestWithParam<SJsonCase> {
protected:
    // The updater's exit status and its standard output, run once on a simulator of its own.
    int Run(const std::vector<std::string>& more, std::string* pstrOutput)
    {
        ChildProcess simulator;
        std::string strDevice;
        std::string strError;
        EXPECT_TRUE(StartSimulator(&simulator, GetParam().simulator, &strDevice, &strError)) << strError;
        std::vector<std::string> argv = {UPDATER, "--port", strDevice};
        argv.insert(argv.end(), GetParam().updater.begin(), GetParam().updater.end());
        argv.insert(argv.end(), more.begin(), more.end());
        ChildProcess updater;
        EXPECT_TRUE(updater.Start(argv, &strError)) << strError;
        int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
        *pstrOutput = updater.RawOutput();
        return nStatus;
    }
};

// Every line parses; the statuses and messages are those of the human output, in its order;
// the exit status stays.
TEST_P(JsonEvents, TellTheUpdateAsTheLinesDo)
{
    std::string strHuman;
    std::string strJson;
    EXPECT_EQ(Run({}, &strHuman), GetParam().nExitStatus);
    EXPECT_EQ(Run({"--json"}, &strJson), GetParam().nExitStatus);

    ScratchDirectory scratch("e2e-json");
    std::vector<Fields> events = ReadJsonLines(WriteFile(scratch.Path() + "/events.jsonl", strJson));
    std::vector<Fields> withoutProgress;
    int nLastPercent = -1;
    for (const Fields& event : events) {
        if (event.at("event") != "progress") {
            withoutProgress.push_back(event);
            continue;
        }
        int nPercent = std::stoi(event.at("percent"));
        EXPECT_GT(nPercent, nLastPercent);
        EXPECT_LE(nPercent, 100);
        nLastPercent = nPercent;
    }
    std::string strKinds;
    std::vector<std::string> jsonTexts = EventTexts(withoutProgress, &strKinds);
    EXPECT_EQ(strKinds, GetParam().pszKinds) << strJson;

    // The human lines without the question, which the JSON tells as events of their own.
    std::vector<std::string> humanTexts;
    std::istringstream in(strHuman);
    for (std::string strLine; std::getline(in, strLine);) {
        bool bQuestion = strLine.compare(0, 6, "[y/n] ") == 0 ||
                         strLine == "The ZR614 is running a newer firmware version(3.10)." ||
                         strLine == "Are you sure you want to down grade to version 3.01?";
        if (!bQuestion)
            humanTexts.push_back(strLine);
    }
    EXPECT_EQ(jsonTexts, humanTexts) << strHuman << strJson;
    ASSERT_FALSE(withoutProgress.empty()) << "no event was read from the JSON lines: " << strJson;
    EXPECT_EQ(withoutProgress.back().at("exit_status"), std::to_string(GetParam().nExitStatus));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, JsonEvents, ::testing::ValuesIn(JSON_CASES),
                         [](const ::testing::TestParamInfo<SJsonCase>& caseInfo) { return caseInfo.param.pszName; });

}  // namespace
