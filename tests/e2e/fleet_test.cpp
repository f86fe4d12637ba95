// fleet_test.cpp: pelmora-cli updating several simulated instruments at once (--port ..., --all), one after
// the other as they are plugged in (--wait), and the transcript files of --trace.
#include "json_lines.h"
#include "simulator_run.h"
#include "transcript_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const FAILED = "Firmware update failed.";
// Four frames of 274 and 18 bytes, each with its 2-byte length, went through before the refusals.
const char* const FOUR_FRAMES_SENT = "Data send = 592. Frames sent = 4";
const char* const FAILED_ON_ONE_LINE = "Firmware update failed. Data send = 592. Frames sent = 4";
const char* const NOT_FOUND = "ZR614 USB communication port not found.";
const char* const WAITING = "Waiting for a ZR614 (Ctrl-C ends)...";
const char* const FOUND_ON = "ZR614 found on ";
const char* const AGAIN_WAITING = "Waiting for the next ZR614 (Ctrl-C ends)...";
const char* const WAITS_FOR_THE_LOOP =
    "The ZR614 waits in its bootloader: unplug it and plug it in again, and the loop finishes its update.";
const std::vector<std::string> REFUSE_FRAME_FOUR_TIMES = {"--refuse-frame", "5", "--refuse-times", "4"};
const int ALL_FRAMES = 307;
// --wait looks for instruments every 500 ms: a port left in the tree this long after its update meets
// several polls, each of which must pass it over.
const milliseconds SEVERAL_POLLS(1500);

// Every instrument here starts in its application firmware.
const std::vector<std::string> STATUS_LINES = {"Communicating with ZR614", "Entering bootloader...",
                                               "Initializing bootloader...", "Downloading new firmware..."};

std::vector<std::string> Then(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const std::vector<std::string> UPDATED_LINES = Then(STATUS_LINES, {SUCCESS});
const std::vector<std::string> FAILED_LINES = Then(STATUS_LINES, {FAILED, FOUR_FRAMES_SENT});

// A sysfs tree as the port discovery reads it. An entry shows up only once it is complete: the
// class/tty link comes last, so that a poll never meets half an instrument.
class FakeSysfs {
public:
    explicit FakeSysfs(const fs::path& root) : m_root(root) { fs::create_directories(m_root / "class" / "tty"); }

    // The tty's uevent names the device that opens it, such as "pts/5" for a simulator; without
    // one the device is /dev/ + the tty's name.
    void AddUsbPort(const std::string& strName, const std::string& strUsbDevice, const char* pszProduct,
                    const std::string& strDevName, const char* pszSerial = nullptr)
    {
        fs::create_directory_symlink(MakeUsbTty(strName, strUsbDevice, pszProduct, strDevName, pszSerial),
                                     m_root / "class" / "tty" / strName);
    }

    // Another USB device takes the place of the one behind strName's class entry in one step, so
    // that a poll meets the one or the other, never neither.
    void SwapUsbPort(const std::string& strName, const std::string& strUsbDevice, const char* pszProduct,
                     const std::string& strDevName, const char* pszSerial)
    {
        const fs::path entry = m_root / "class" / "tty" / strName;
        const fs::path next = entry.string() + ".next";
        fs::create_directory_symlink(MakeUsbTty(strName, strUsbDevice, pszProduct, strDevName, pszSerial), next);
        fs::rename(next, entry);
    }

    // An instrument on a simulator's device, "/dev/pts/N".
    void AddInstrument(const std::string& strName, const std::string& strUsbDevice, const std::string& strDevice)
    {
        AddUsbPort(strName, strUsbDevice, "ZR614 USB UART", strDevice.substr(std::string("/dev/").size()));
    }

    // Unplugged: the class entry goes first, as it does for the poll.
    void RemoveUsbPort(const std::string& strName, const std::string& strUsbDevice)
    {
        fs::remove(m_root / "class" / "tty" / strName);
        fs::remove_all(UsbDir(strUsbDevice));
    }

private:
    fs::path MakeUsbTty(const std::string& strName, const std::string& strUsbDevice, const char* pszProduct,
                        const std::string& strDevName, const char* pszSerial)
    {
        const fs::path usbDir = UsbDir(strUsbDevice);
        Write(usbDir / "idVendor", "0483");
        Write(usbDir / "product", pszProduct);
        if (pszSerial)
            Write(usbDir / "serial", pszSerial);
        const fs::path interfaceDir = usbDir / (strUsbDevice + ":1.0");
        const fs::path ttyDir = interfaceDir / "tty" / strName;
        fs::create_directories(ttyDir);
        fs::create_directory_symlink(interfaceDir, ttyDir / "device");
        if (!strDevName.empty())
            Write(ttyDir / "uevent", "MAJOR=166\nMINOR=0\nDEVNAME=" + strDevName);
        return ttyDir;
    }

    fs::path UsbDir(const std::string& strUsbDevice) const
    {
        return m_root / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / strUsbDevice;
    }

    static void Write(const fs::path& file, const std::string& strValue)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << strValue << '\n';
    }

    fs::path m_root;
};

// The serial adapter's name holds "USB" and "UART" but not "ZR614": no instrument is behind it.
void AddSerialAdapter(FakeSysfs& sysfs)
{
    sysfs.AddUsbPort("ttyUSB0", "1-1", "FT232R USB UART", "ttyUSB0");
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Texts(const std::vector<TimedLine>& lines)
{
    std::vector<std::string> texts;
    for (const TimedLine& line : lines)
        texts.push_back(line.text);
    return texts;
}

bool StartsWith(const std::string& strText, const std::string& strStart)
{
    return strText.compare(0, strStart.size(), strStart) == 0;
}

bool EndsWith(const std::string& strText, const std::string& strEnd)
{
    return strText.size() >= strEnd.size() && strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

std::string Trimmed(const std::string& strText)
{
    std::string::size_type nFirst = strText.find_first_not_of(' ');
    if (nFirst == std::string::npos)
        return "";
    return strText.substr(nFirst, strText.find_last_not_of(' ') + 1 - nFirst);
}

// Empty when `expected` comes in `lines` in this order, others between; else the first missing one.
std::string MissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    size_t nNext = 0;
    for (const std::string& strExpected : expected) {
        while (nNext < lines.size() && lines[nNext] != strExpected)
            ++nNext;
        if (nNext == lines.size())
            return strExpected;
        ++nNext;
    }
    return "";
}

size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& strStart)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& s) { return StartsWith(s, strStart); }));
}

// What several ports printed: the lines of each port, and the table after the last blank line.
struct FleetOutput {
    std::vector<std::string> prefixed;  // the lines before the blank line
    std::string header;
    std::vector<std::string> rows;
};

FleetOutput SplitFleetOutput(const std::vector<std::string>& lines)
{
    FleetOutput output;
    // The table follows the last blank line: a message may hold blank lines of its own.
    auto lastBlank = std::find(lines.rbegin(), lines.rend(), std::string());
    auto blank = lastBlank == lines.rend() ? lines.end() : std::prev(lastBlank.base());
    output.prefixed.assign(lines.begin(), blank);
    if (blank != lines.end() && std::next(blank) != lines.end()) {
        output.header = *std::next(blank);
        output.rows.assign(std::next(blank, 2), lines.end());
    }
    return output;
}

// The lines printed for one port, without "PORT: ".
std::vector<std::string> LinesOfPort(const std::vector<std::string>& prefixed, const std::string& strPort)
{
    std::vector<std::string> lines;
    for (const std::string& strLine : prefixed) {
        if (StartsWith(strLine, strPort + ": "))
            lines.push_back(strLine.substr(strPort.size() + 2));
    }
    return lines;
}

struct TableRow {
    std::string port;
    std::string result;
    std::string time;
    std::string message;
};

// Cut at the header's columns, so a row that is not aligned with it comes out wrong.
std::vector<TableRow> ParseTable(const FleetOutput& output)
{
    std::vector<TableRow> rows;
    std::string::size_type nResult = output.header.find("result");
    std::string::size_type nTime = output.header.find("time");
    std::string::size_type nMessage = output.header.find("message");
    if (nResult == std::string::npos || nTime == std::string::npos || nMessage == std::string::npos)
        return rows;
    for (const std::string& strRow : output.rows) {
        TableRow row;
        std::string padded = strRow + std::string(nMessage, ' ');
        row.port = Trimmed(padded.substr(0, nResult));
        row.result = Trimmed(padded.substr(nResult, nTime - nResult));
        row.time = Trimmed(padded.substr(nTime, nMessage - nTime));
        row.message = strRow.size() > nMessage ? strRow.substr(nMessage) : "";
        rows.push_back(row);
    }
    return rows;
}

double Seconds(const std::string& strTime)
{
    return std::atof(strTime.c_str());
}

struct SimulatorEnd {
    int status = -1;
    int frames = -1;
    std::string image;
};

SimulatorEnd EndOf(ChildProcess* pSimulator)
{
    SimulatorEnd end;
    end.status = pSimulator->Wait(SIMULATOR_END_LIMIT);
    if (!ParseReport(pSimulator->Output(), &end.frames, &end.image))
        end.image = "no report: " + Joined(pSimulator->Output());
    return end;
}

// A directory of its own for links, records, transcripts and the sysfs tree; the child inherits
// PELMORA_SYSFS_ROOT from this process, so the variable goes with the fixture.
class Fleet : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string strTemplate = (fs::temp_directory_path() / "pelmora-e2e-fleet-XXXXXX").string();
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        dir = strTemplate;
    }
    void TearDown() override
    {
        unsetenv("PELMORA_SYSFS_ROOT");
        fs::remove_all(dir);
    }

    // A simulator more; its device in *pDevice.
    ChildProcess* AddSimulator(const std::vector<std::string>& options, std::string* pDevice)
    {
        simulators.push_back(std::make_unique<ChildProcess>());
        std::string strError;
        if (!StartSimulator(simulators.back().get(), options, pDevice, &strError)) {
            ADD_FAILURE() << strError;
            return nullptr;
        }
        return simulators.back().get();
    }

    // Two simulators with `options`, behind the links dev1 and dev2 of the test's directory: the
    // links go to ports and, as "--port LINK", to *pArguments; the simulators to simulatorsOfPorts.
    bool AddLinkedPair(const std::vector<std::string>& options, std::vector<std::string>* pArguments)
    {
        for (const char* pszLink : {"dev1", "dev2"}) {
            ports.push_back((dir / pszLink).string());
            std::string strDevice;
            simulatorsOfPorts.push_back(AddSimulator(Then({"--link", ports.back()}, options), &strDevice));
            if (!simulatorsOfPorts.back())
                return false;
            pArguments->push_back("--port");
            pArguments->push_back(ports.back());
        }
        return true;
    }

    void UseSysfs(const fs::path& root) { setenv("PELMORA_SYSFS_ROOT", root.c_str(), 1); }

    bool StartUpdater(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {UPDATER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::string strError;
        bool bStarted = updater.Start(argv, &strError);
        EXPECT_TRUE(bStarted) << strError;
        return bStarted;
    }

    fs::path dir;
    std::vector<std::unique_ptr<ChildProcess>> simulators;
    std::vector<std::string> ports;
    std::vector<ChildProcess*> simulatorsOfPorts;
    ChildProcess updater;
};

// The refusing instrument fails first, after a few frames, yet the table keeps the order of the
// command line; the others go on undisturbed. Each port's transcript holds exactly the bytes that
// its simulator received and sent, none of another port's.
TEST_F(Fleet, FourPortsOneRefusingEachReportedOnItsOwn)
{
    struct Instrument {
        std::string link;  // its own name for the simulator's device: "dev.3" tests the file name
        bool bRefuses;
        std::string traceFile;
        std::string port;  // filled in below
        ChildProcess* pSimulator;
    };
    std::vector<Instrument> instruments = {
        {"dev1", false, "t-dev1.txt", "", nullptr},
        {"dev2", true, "t-dev2.txt", "", nullptr},
        {"dev.3", false, "t-dev_3.txt", "", nullptr},
        {"dev4", false, "t-dev4.txt", "", nullptr},
    };
    const fs::path traceDir = dir / "trace";
    fs::create_directory(traceDir);
    std::vector<std::string> arguments = {"--trace", (traceDir / "t.txt").string()};
    for (Instrument& instrument : instruments) {
        instrument.port = (dir / instrument.link).string();
        std::vector<std::string> options = {"--link", instrument.port, "--record", (dir / instrument.link).string()};
        if (instrument.bRefuses)
            options.insert(options.end(), REFUSE_FRAME_FOUR_TIMES.begin(), REFUSE_FRAME_FOUR_TIMES.end());
        std::string strDevice;
        instrument.pSimulator = AddSimulator(options, &strDevice);
        ASSERT_NE(instrument.pSimulator, nullptr);
        arguments.push_back("--port");
        arguments.push_back(instrument.port);
    }

    ASSERT_TRUE(StartUpdater(arguments));
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, 1);
    EXPECT_EQ(updater.RawOutput().find('\r'), std::string::npos);
    FleetOutput output = SplitFleetOutput(lines);
    for (const std::string& strLine : output.prefixed) {
        bool bOfAPort = std::any_of(instruments.begin(), instruments.end(),
                                    [&](const Instrument& i) { return StartsWith(strLine, i.port + ": "); });
        EXPECT_TRUE(bOfAPort) << "of no port: " << strLine;
    }
    for (const Instrument& instrument : instruments) {
        std::vector<std::string> own = LinesOfPort(output.prefixed, instrument.port);
        EXPECT_EQ(MissingInOrder(own, instrument.bRefuses ? FAILED_LINES : UPDATED_LINES), "") << instrument.port;
        EXPECT_EQ(std::count(own.begin(), own.end(), instrument.bRefuses ? SUCCESS : FAILED), 0) << instrument.port;
    }

    EXPECT_TRUE(std::regex_match(output.header, std::regex("^port +result +time +message$"))) << output.header;
    std::vector<TableRow> rows = ParseTable(output);
    ASSERT_EQ(rows.size(), instruments.size());
    double dFailedAfter = 0;
    double dFirstUpdatedAfter = 1e9;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Instrument& instrument = instruments[i];
        EXPECT_EQ(rows[i].port, instrument.port);
        EXPECT_EQ(rows[i].result, instrument.bRefuses ? "failed" : "updated") << instrument.port;
        EXPECT_EQ(rows[i].message, instrument.bRefuses ? FAILED_ON_ONE_LINE : SUCCESS) << instrument.port;
        EXPECT_TRUE(std::regex_match(rows[i].time, std::regex("^[0-9]+\\.[0-9] s$"))) << rows[i].time;
        if (instrument.bRefuses)
            dFailedAfter = Seconds(rows[i].time);
        else
            dFirstUpdatedAfter = std::min(dFirstUpdatedAfter, Seconds(rows[i].time));
    }
    // Each port's own time, not the run's: the refusals end that update some 300 frames early.
    EXPECT_LT(dFailedAfter, dFirstUpdatedAfter);

    std::vector<std::string> traceFiles;
    for (const fs::directory_entry& entry : fs::directory_iterator(traceDir))
        traceFiles.push_back(entry.path().filename().string());
    std::sort(traceFiles.begin(), traceFiles.end());
    std::vector<std::string> expectedFiles;
    for (const Instrument& instrument : instruments)
        expectedFiles.push_back(instrument.traceFile);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(traceFiles, expectedFiles);

    for (const Instrument& instrument : instruments) {
        SCOPED_TRACE(instrument.port);
        SimulatorEnd end = EndOf(instrument.pSimulator);
        EXPECT_EQ(end.image, instrument.bRefuses ? "incomplete" : "intact");
        EXPECT_EQ(end.frames, instrument.bRefuses ? 4 : ALL_FRAMES);
        EXPECT_EQ(end.status, instrument.bRefuses ? 1 : 0);

        Transcript transcript = ReadTranscript((traceDir / instrument.traceFile).string());
        EXPECT_EQ(transcript.firstLine, "pelmora-cli transcript");
        EXPECT_EQ(transcript.header["port"], instrument.port);
        EXPECT_EQ(transcript.updates, std::vector<std::string>{instrument.port});
        EXPECT_EQ(transcript.nBadLines, 0u) << "such as:\n" << transcript.firstBadLines;
        EXPECT_TRUE(transcript.bTimesInOrder);
        const std::string strReceived = ReadFile(dir / (instrument.link + ".in"));
        const std::string strSent = ReadFile(dir / (instrument.link + ".out"));
        EXPECT_FALSE(strReceived.empty());
        EXPECT_FALSE(strSent.empty());
        // Compared as sizes first: a mismatch of tens of kilobytes says nothing in full.
        EXPECT_EQ(transcript.written.size(), strReceived.size());
        EXPECT_TRUE(transcript.written == strReceived) << "the written bytes are not those the simulator received";
        EXPECT_EQ(transcript.read.size(), strSent.size());
        EXPECT_TRUE(transcript.read == strSent) << "the read bytes are not those the simulator sent";
        EXPECT_EQ(MissingInOrder(transcript.statuses, STATUS_LINES), "");
        const std::vector<std::string> messages = instrument.bRefuses
                                                      ? std::vector<std::string>{FAILED, FOUR_FRAMES_SENT}
                                                      : std::vector<std::string>{SUCCESS};
        EXPECT_EQ(transcript.messages, messages);
    }
}

// --confirm=required on two ports at once: the one whose application answers is updated, the one
// that stays silent after the image has failed, each on its own; each transcript holds the
// wake-ups of the wait and its ending.
TEST_F(Fleet, ConfirmRequiredJudgesEachPortOnItsOwn)
{
    const char* const CONFIRMED = "ZR614 now reports version 3.01";
    const char* const NO_ANSWER = "ZR614 did not answer after the update: version 3.01 is not confirmed";
    const fs::path traceDir = dir / "trace";
    fs::create_directory(traceDir);
    std::vector<std::string> arguments = {"--confirm=required", "--trace", (traceDir / "t.txt").string()};
    const std::vector<std::vector<std::string>> faults = {{}, {"--silent-after-image"}};
    for (size_t i = 0; i < faults.size(); ++i) {
        ports.push_back((dir / ("dev" + std::to_string(i + 1))).string());
        std::string strDevice;
        simulatorsOfPorts.push_back(AddSimulator(
            Then({"--start-in-bootloader", "--link", ports.back(), "--record", ports.back()}, faults[i]), &strDevice));
        ASSERT_NE(simulatorsOfPorts.back(), nullptr);
        arguments.push_back("--port");
        arguments.push_back(ports.back());
    }
    ASSERT_TRUE(StartUpdater(arguments));
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));
    FleetOutput output = SplitFleetOutput(Texts(updater.Output()));
    std::vector<TableRow> rows = ParseTable(output);
    ASSERT_EQ(rows.size(), 2u);
    const char* const endings[] = {CONFIRMED, NO_ANSWER};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        std::vector<std::string> own = LinesOfPort(output.prefixed, ports[i]);
        EXPECT_EQ(MissingInOrder(own, {SUCCESS, endings[i]}), "");
        EXPECT_EQ(rows[i].result, i == 0 ? "updated" : "failed");
        EXPECT_EQ(rows[i].message, i == 0 ? SUCCESS : NO_ANSWER);
        SimulatorEnd end = EndOf(simulatorsOfPorts[i]);
        EXPECT_EQ(end.image, "intact");
        Transcript transcript = ReadTranscript((traceDir / ("t-dev" + std::to_string(i + 1) + ".txt")).string());
        EXPECT_TRUE(transcript.written == ReadFile(ports[i] + ".in")) << "the wake-ups of the wait are not all there";
        // The reader of the version's line stops at its CR: the LF behind it is never read.
        std::string strSent = ReadFile(ports[i] + ".out");
        EXPECT_TRUE(transcript.read == (i == 0 ? strSent.substr(0, strSent.size() - 1) : strSent));
        EXPECT_EQ(transcript.notes, std::vector<std::string>{endings[i]});
    }
}

// The serial adapter is no instrument and stays out of the run and the table.
TEST_F(Fleet, AllUpdatesEveryInstrumentFound)
{
    std::string strFirst;
    std::string strSecond;
    ChildProcess* pFirst = AddSimulator({}, &strFirst);
    ChildProcess* pSecond = AddSimulator({}, &strSecond);
    ASSERT_TRUE(pFirst && pSecond);
    FakeSysfs sysfs(dir / "sys");
    AddSerialAdapter(sysfs);
    sysfs.AddInstrument("ttyACM0", "1-2", strFirst);
    sysfs.AddInstrument("ttyACM1", "1-3", strSecond);
    UseSysfs(dir / "sys");

    ASSERT_TRUE(StartUpdater({"--all"}));
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, 0);
    FleetOutput output = SplitFleetOutput(Texts(updater.Output()));
    std::vector<TableRow> rows = ParseTable(output);
    std::vector<std::string> updatedPorts;
    for (const TableRow& row : rows) {
        updatedPorts.push_back(row.port);
        EXPECT_EQ(row.result, "updated") << row.port;
        EXPECT_EQ(row.message, SUCCESS) << row.port;
    }
    std::sort(updatedPorts.begin(), updatedPorts.end());
    std::vector<std::string> expected = {strFirst, strSecond};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(updatedPorts, expected);
    for (const std::string& strPort : expected)
        EXPECT_EQ(MissingInOrder(LinesOfPort(output.prefixed, strPort), UPDATED_LINES), "") << strPort;

    for (ChildProcess* pSimulator : {pFirst, pSecond}) {
        SimulatorEnd end = EndOf(pSimulator);
        EXPECT_EQ(end.image, "intact");
        EXPECT_EQ(end.frames, ALL_FRAMES);
    }
}

// No instrument is no success: "every port updated" must not hold for none.
TEST_F(Fleet, AllWithoutInstrumentFails)
{
    FakeSysfs sysfs(dir / "sys");
    AddSerialAdapter(sysfs);
    UseSysfs(dir / "sys");

    ASSERT_TRUE(StartUpdater({"--all"}));
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, 1);
    EXPECT_EQ(MissingInOrder(lines, {NOT_FOUND}), "");
    EXPECT_EQ(CountStartingWith(lines, "port "), 0u) << "a table of no ports";
}

struct WaitCase {
    const char* name;
    std::vector<std::string> first;   // the options of the simulator plugged in first ...
    std::vector<std::string> second;  // ... and of the one plugged in after it
    const char* firstOutcome;         // the result in its outcome line, "PORT: RESULT in ..."
    const char* secondOutcome;
    const char* summary;  // before the ports left in their bootloaders, which it names
    int exitStatus;
    const char* firstImage;
};

const WaitCase WAIT_CASES[] = {
    {"BothUpdated", {}, {}, "updated", "updated", "2 updated, 0 failed", 0, "intact"},
    // A failure is counted, the instrument that it left in its bootloader named, and the wait
    // goes on to the next instrument.
    {"FailureGoesOnToTheNext", REFUSE_FRAME_FOUR_TIMES, {}, "failed", "updated", "1 updated, 1 failed", 1,
     "incomplete"},
};

void PrintTo(const WaitCase& c, std::ostream* pStream)
{
    *pStream << c.name;
}

class FleetWait : public Fleet, public ::testing::WithParamInterface<WaitCase> {};

// Instruments plugged in one after the other on a machine that had none. The first stays plugged in
// a while after its update: it must not be updated again until it has gone.
TEST_P(FleetWait, UpdatesEachInstrumentAsItComes)
{
    const WaitCase& c = GetParam();
    std::string strFirst;
    std::string strSecond;
    ChildProcess* pFirst = AddSimulator(c.first, &strFirst);
    ChildProcess* pSecond = AddSimulator(c.second, &strSecond);
    ASSERT_TRUE(pFirst && pSecond);
    FakeSysfs sysfs(dir / "sys");
    AddSerialAdapter(sysfs);
    UseSysfs(dir / "sys");

    ASSERT_TRUE(StartUpdater({"--wait", "--count", "2", "--yes"}));
    TimedLine line;
    ASSERT_TRUE(updater.WaitForLine(WAITING, UPDATER_RUN_LIMIT, &line)) << updater.RawOutput();
    sysfs.AddInstrument("ttyACM0", "1-2", strFirst);
    ASSERT_TRUE(updater.WaitForLine(strFirst + ": ", UPDATER_RUN_LIMIT, &line)) << updater.RawOutput();
    std::this_thread::sleep_for(SEVERAL_POLLS);
    sysfs.RemoveUsbPort("ttyACM0", "1-2");
    sysfs.AddInstrument("ttyACM1", "1-3", strSecond);

    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, c.exitStatus);
    EXPECT_EQ(MissingInOrder(lines, {WAITING, FOUND_ON + strFirst, FOUND_ON + strSecond}), "");
    EXPECT_EQ(CountStartingWith(lines, FOUND_ON), 2u);
    const struct {
        const std::string& port;
        const char* outcome;
    } outcomes[] = {{strFirst, c.firstOutcome}, {strSecond, c.secondOutcome}};
    std::vector<std::string> outcomeLines;
    for (const auto& expected : outcomes) {
        SCOPED_TRACE(expected.port);
        const std::string strStart = expected.port + ": " + expected.outcome + " in ";
        const std::string strEnd =
            std::string(" s: ") + (std::string(expected.outcome) == "updated" ? SUCCESS : FAILED_ON_ONE_LINE);
        ASSERT_EQ(CountStartingWith(lines, expected.port + ": "), 1u);
        auto outcome = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& s) { return StartsWith(s, expected.port + ": "); });
        ASSERT_TRUE(StartsWith(*outcome, strStart) && EndsWith(*outcome, strEnd)) << *outcome;
        const std::string strTime =
            outcome->substr(strStart.size(), outcome->size() - strStart.size() - strEnd.size());
        EXPECT_TRUE(std::regex_match(strTime, std::regex("^[0-9]+\\.[0-9]$"))) << *outcome;
        outcomeLines.push_back(*outcome);
    }
    EXPECT_EQ(MissingInOrder(lines, {FOUND_ON + strFirst, outcomeLines[0], FOUND_ON + strSecond, outcomeLines[1]}),
              "");
    ASSERT_FALSE(lines.empty());
    const bool bFirstWaits = std::string(c.firstOutcome) == "failed";
    EXPECT_EQ(lines.back(), c.summary + (bFirstWaits ? "; waiting in its bootloader: " + strFirst : std::string()));
    EXPECT_EQ(CountStartingWith(lines, AGAIN_WAITING), 1u) << "after the first instrument; the count ends the loop";
    if (bFirstWaits)
        EXPECT_EQ(MissingInOrder(lines, {WAITS_FOR_THE_LOOP, outcomeLines[0], AGAIN_WAITING}), "");
    else
        EXPECT_EQ(MissingInOrder(lines, {outcomeLines[0], AGAIN_WAITING}), "");

    SimulatorEnd firstEnd = EndOf(pFirst);
    EXPECT_EQ(firstEnd.image, c.firstImage);
    SimulatorEnd secondEnd = EndOf(pSecond);
    EXPECT_EQ(secondEnd.image, "intact");
    EXPECT_EQ(secondEnd.frames, ALL_FRAMES);
}

INSTANTIATE_TEST_SUITE_P(Fleet, FleetWait, ::testing::ValuesIn(WAIT_CASES),
                         [](const ::testing::TestParamInfo<WaitCase>& caseInfo) { return caseInfo.param.name; });

// Two instruments, told apart by their serial numbers, one after the other on the same port
// /dev/shm/.../ttyACM0 (a link that the test points at each simulator in turn): the second takes
// the first's place between two polls, so that the port never goes from the list. Both are updated.
TEST_F(Fleet, WaitTellsInstrumentsOnOnePortApartByTheirSerialNumbers)
{
    std::string strFirst;
    std::string strSecond;
    ChildProcess* pFirst = AddSimulator({}, &strFirst);
    ChildProcess* pSecond = AddSimulator({}, &strSecond);
    ASSERT_TRUE(pFirst && pSecond);
    const fs::path shm = "/dev/shm";
    if (access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to hold a device link";
    const fs::path linkDir = shm / ("pelmora-e2e-" + dir.filename().string());
    fs::create_directory(linkDir);
    struct SRemoveDir {
        fs::path path;
        ~SRemoveDir() { fs::remove_all(path); }
    } removeLinks{linkDir};
    const fs::path port = linkDir / "ttyACM0";
    auto pointPortAt = [&](const std::string& strDevice) {
        const fs::path next = port.string() + ".next";
        fs::create_symlink(strDevice, next);
        fs::rename(next, port);
    };
    const std::string strDevName = "shm/" + linkDir.filename().string() + "/ttyACM0";
    pointPortAt(strFirst);
    FakeSysfs sysfs(dir / "sys");
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART", strDevName, "ZR-0042");
    UseSysfs(dir / "sys");

    ASSERT_TRUE(StartUpdater({"--wait", "--count", "2", "--yes"}));
    TimedLine line;
    ASSERT_TRUE(updater.WaitForLine(port.string() + ": updated in ", UPDATER_RUN_LIMIT, &line)) << updater.RawOutput();
    pointPortAt(strSecond);
    sysfs.SwapUsbPort("ttyACM0", "1-4", "ZR614 USB UART", strDevName, "ZR-0043");

    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(CountStartingWith(lines, port.string() + ": updated in "), 2u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "2 updated, 0 failed");
    for (ChildProcess* pSimulator : {pFirst, pSecond}) {
        SimulatorEnd end = EndOf(pSimulator);
        EXPECT_EQ(end.image, "intact");
    }
}

// The first instrument's port stays held by another program (an advisory lock, as serial programs
// keep): it is tried three times, then counts as failed but not as one of --count, which the
// second instrument, plugged in after it, completes.
TEST_F(Fleet, WaitTriesABusyPortAgainAndDoesNotCountWhatNeverReachedTheInstrument)
{
    std::string strBusy;
    std::string strFree;
    ChildProcess* pBusy = AddSimulator({}, &strBusy);
    ChildProcess* pFree = AddSimulator({}, &strFree);
    ASSERT_TRUE(pBusy && pFree);
    int nHolder = open(strBusy.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(flock(nHolder, LOCK_EX | LOCK_NB), 0);
    FakeSysfs sysfs(dir / "sys");
    sysfs.AddInstrument("ttyACM0", "1-2", strBusy);
    UseSysfs(dir / "sys");

    const std::string strLog = (dir / "updates.jsonl").string();
    ASSERT_TRUE(StartUpdater({"--wait", "--count", "1", "--yes", "--log", strLog}));
    TimedLine line;
    ASSERT_TRUE(updater.WaitForLine(strBusy + ": failed in ", UPDATER_RUN_LIMIT, &line)) << updater.RawOutput();
    sysfs.AddInstrument("ttyACM1", "1-3", strFree);

    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    close(nHolder);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));
    EXPECT_EQ(nStatus, 1);
    EXPECT_EQ(CountStartingWith(lines, "Error: " + strBusy + " is in use by another program"), 1u);
    EXPECT_EQ(CountStartingWith(lines, strFree + ": updated in "), 1u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "1 updated, 1 failed");
    EXPECT_EQ(EndOf(pFree).image, "intact");
    // The three tries of the busy port are one attempt: one record.
    std::vector<std::string> attempts;
    for (const Fields& record : ReadJsonLines(strLog))
        attempts.push_back(record.at("port") + " " + record.at("result"));
    EXPECT_EQ(attempts, (std::vector<std::string>{strBusy + " failed", strFree + " updated"}));
}

// The instrument goes as --wait opens its port: the port is a FIFO in /dev, whose open wakes the
// test, which then takes the port out of the tree and the node away, as an unplug does; the open
// fails, as it does when a tty hangs up under it. That is no attempt: neither a record nor a
// result tells of it, and the instrument, back on another port, makes the --count of one.
TEST_F(Fleet, WaitRecordsNothingOfAnInstrumentUnpluggedAsItsPortOpens)
{
    std::string strDevice;
    ChildProcess* pSimulator = AddSimulator({}, &strDevice);
    ASSERT_TRUE(pSimulator);
    const std::string strNodeName = dir.filename().string();
    const fs::path node = fs::path("/dev") / strNodeName;
    if (mkfifo(node.c_str(), 0600) != 0)
        GTEST_SKIP() << "no FIFO in /dev to stand for the port: " << std::strerror(errno);
    struct SRemoveNode {
        fs::path path;
        ~SRemoveNode() { fs::remove(path); }
    } removeNode{node};
    FakeSysfs sysfs(dir / "sys");
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART", strNodeName, "ZR-0042");
    UseSysfs(dir / "sys");
    std::thread unplug([&] {
        int nFd = open(node.c_str(), O_RDONLY);
        sysfs.RemoveUsbPort("ttyACM0", "1-2");
        fs::remove(node);
        if (nFd >= 0)
            close(nFd);
        sysfs.AddUsbPort("ttyACM1", "1-3", "ZR614 USB UART", strDevice.substr(std::string("/dev/").size()), "ZR-0042");
    });

    const std::string strLog = (dir / "updates.jsonl").string();
    const bool bStarted = StartUpdater({"--wait", "--count", "1", "--yes", "--json", "--log", strLog});
    if (!bStarted)
        close(open(node.c_str(), O_RDWR | O_NONBLOCK));
    unplug.join();
    ASSERT_TRUE(bStarted);
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0);
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events, std::ios::binary) << updater.RawOutput();
    std::vector<std::string> results;
    std::string strSummary;
    for (const Fields& event : ReadJsonLines(events.string())) {
        if (event.at("event") == "result")
            results.push_back(event.at("port") + " " + event.at("result"));
        if (event.at("event") == "summary")
            strSummary = event.at("updated") + " updated, " + event.at("failed") + " failed";
    }
    EXPECT_EQ(results, std::vector<std::string>{strDevice + " updated"});
    EXPECT_EQ(strSummary, "1 updated, 0 failed");
    std::vector<std::string> attempts;
    for (const Fields& record : ReadJsonLines(strLog))
        attempts.push_back(record.at("port") + " " + record.at("result"));
    EXPECT_EQ(attempts, std::vector<std::string>{strDevice + " updated"});
    EXPECT_EQ(EndOf(pSimulator).image, "intact");
}

// The records of the log, once it holds nRecords of them or the run limit has passed.
std::vector<Fields> RecordsOnceThere(const std::string& strLog, size_t nRecords)
{
    const Clock::time_point giveUp = Clock::now() + UPDATER_RUN_LIMIT;
    while (Clock::now() < giveUp) {
        std::ifstream log(strLog);
        std::string strText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        if (static_cast<size_t>(std::count(strText.begin(), strText.end(), '\n')) >= nRecords)
            break;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return ReadJsonLines(strLog);
}

// Ctrl-C during the transfer, answered Yes, abandons it and ends the loop with its count: the
// instrument, still plugged in, is not waited for again.
TEST_F(Fleet, WaitEndsOnceTheTransferAbandonedAtYesHasStopped)
{
    std::string strDevice;
    ChildProcess* pSimulator = AddSimulator({}, &strDevice);
    ASSERT_TRUE(pSimulator);
    FakeSysfs sysfs(dir / "sys");
    sysfs.AddInstrument("ttyACM0", "1-2", strDevice);
    UseSysfs(dir / "sys");
    const std::string strLog = (dir / "updates.jsonl").string();
    ASSERT_TRUE(StartUpdater({"--wait", "--yes", "--log", strLog}));
    TimedLine line;
    ASSERT_TRUE(pSimulator->WaitForErrorLine("frame 1 accepted", UPDATER_RUN_LIMIT, &line));
    updater.Signal(SIGINT);

    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0 updated, 1 failed; waiting in its bootloader: " + strDevice);
    EXPECT_EQ(CountStartingWith(lines, strDevice + ": interrupted in "), 1u);
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("result"), "interrupted");
    EXPECT_EQ(EndOf(pSimulator).image, "incomplete");
}

struct HangUpCase {
    const char* name;
    const char* shell;  // the updater runs as `bash -c SHELL pelmora-cli UPDATER OPTIONS...`
    bool bWaitsOn;      // it goes on to the instrument plugged in next, and ends at SIGTERM
    size_t records;
};

const HangUpCase HANG_UP_CASES[] = {
    // The terminal's window closes during the transfer: the update ends, and with it the loop.
    {"HangUpEndsTheLoopAfterTheUpdate", "exec \"$@\"", false, 1},
    // Started with hang-ups ignored, as nohup and service managers start it, it goes on waiting
    // and updates the next instrument.
    {"IgnoredHangUpKeepsItWaiting", "trap '' HUP; exec \"$@\"", true, 2},
};

void PrintTo(const HangUpCase& c, std::ostream* pStream)
{
    *pStream << c.name;
}

class FleetHangUp : public Fleet, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(FleetHangUp, WaitOutlivesItsTerminalOnlyWhenToldTo)
{
    const HangUpCase& c = GetParam();
    std::string strFirst;
    std::string strSecond;
    ChildProcess* pFirst = AddSimulator({}, &strFirst);
    ChildProcess* pSecond = AddSimulator({}, &strSecond);
    ASSERT_TRUE(pFirst && pSecond);
    FakeSysfs sysfs(dir / "sys");
    sysfs.AddInstrument("ttyACM0", "1-2", strFirst);
    UseSysfs(dir / "sys");
    const std::string strLog = (dir / "updates.jsonl").string();
    std::string strError;
    ASSERT_TRUE(updater.StartOnTerminal({"/bin/bash", "-c", c.shell, "pelmora-cli", UPDATER, "--wait", "--yes", "--log",
                                         strLog},
                                        &strError))
        << strError;
    TimedLine line;
    ASSERT_TRUE(pFirst->WaitForErrorLine("frame 1 accepted", UPDATER_RUN_LIMIT, &line));
    updater.HangUp();
    EXPECT_EQ(EndOf(pFirst).image, "intact");
    if (c.bWaitsOn) {
        sysfs.AddInstrument("ttyACM1", "1-3", strSecond);
        RecordsOnceThere(strLog, c.records);
        updater.Signal(SIGTERM);
    }

    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0) << "every instrument updated";
    std::vector<Fields> records = ReadJsonLines(strLog);
    ASSERT_EQ(records.size(), c.records);
    for (const Fields& record : records)
        EXPECT_EQ(record.at("result"), "updated");
}

INSTANTIATE_TEST_SUITE_P(Fleet, FleetHangUp, ::testing::ValuesIn(HANG_UP_CASES),
                         [](const ::testing::TestParamInfo<HangUpCase>& caseInfo) { return caseInfo.param.name; });

// --wait --json: the loop's own lines become events too, and every line is one JSON object. The
// instrument is taken only once its port has been there for a second, as udev settles it.
TEST_F(Fleet, WaitTellsItsEventsAsJson)
{
    std::string strDevice;
    ChildProcess* pSimulator = AddSimulator({}, &strDevice);
    ASSERT_TRUE(pSimulator);
    FakeSysfs sysfs(dir / "sys");
    UseSysfs(dir / "sys");

    ASSERT_TRUE(StartUpdater({"--wait", "--count", "1", "--yes", "--json"}));
    TimedLine line;
    ASSERT_TRUE(updater.WaitForLine("Waiting for a ZR614", UPDATER_RUN_LIMIT, &line)) << updater.RawOutput();
    const Clock::time_point plugged = Clock::now();
    sysfs.AddUsbPort("ttyACM0", "1-2", "ZR614 USB UART", strDevice.substr(std::string("/dev/").size()), "ZR-0042");
    ASSERT_TRUE(updater.WaitForLine("{\"event\":\"found\",\"port\":\"" + strDevice + "\",\"serial_number\":\"ZR-0042\"}",
                                    UPDATER_RUN_LIMIT, &line))
        << updater.RawOutput();
    EXPECT_GE(line.at - plugged, milliseconds(1000));
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 0);
    const fs::path events = dir / "events.jsonl";
    std::ofstream(events, std::ios::binary) << updater.RawOutput();
    std::string strKinds;
    for (const Fields& event : ReadJsonLines(events.string())) {
        if (event.at("event") != "progress")
            strKinds += event.at("event") + " ";
    }
    EXPECT_EQ(strKinds, "status found status status status status message result summary ") << updater.RawOutput();
    EXPECT_EQ(EndOf(pSimulator).image, "intact");
}

const char* const DOWNGRADE_QUESTION = "Are you sure you want to down grade to version 3.01?";
const char* const NEWER_FIRMWARE = "The ZR614 is running a newer firmware version(3.10).";
const char* const DECLINED_MESSAGE = "downgrade declined: The ZR614 is running a newer firmware version(3.10). No firmware was sent: the ZR614 still runs its firmware 3.10.";
const char* const DECLINED_WITHOUT_TERMINAL =
    "downgrade declined: The ZR614 is running a newer firmware version(3.10). No firmware was sent: the ZR614 still runs its firmware 3.10. No terminal to ask on: --yes downgrades.";

size_t Occurrences(const std::string& strText, const std::string& strPart)
{
    size_t nCount = 0;
    for (auto nAt = strText.find(strPart); nAt != std::string::npos; nAt = strText.find(strPart, nAt + 1))
        ++nCount;
    return nCount;
}

// Without a terminal to ask on, the downgrade question of each port is answered No: each update is
// declined, and nothing but the wake-up reaches the instruments.
TEST_F(Fleet, DowngradesWithoutTerminalAreDeclinedPortByPort)
{
    std::vector<std::string> arguments;
    ASSERT_TRUE(AddLinkedPair({"--version-text", "3.10"}, &arguments));

    ASSERT_TRUE(StartUpdater(arguments));
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, 1);
    FleetOutput output = SplitFleetOutput(lines);
    std::vector<TableRow> rows = ParseTable(output);
    ASSERT_EQ(rows.size(), ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_EQ(MissingInOrder(LinesOfPort(output.prefixed, ports[i]),
                                 {DOWNGRADE_QUESTION, "[y/n] n (no terminal to ask on)"}),
                  "");
        EXPECT_EQ(rows[i].result, "declined");
        EXPECT_EQ(rows[i].message, DECLINED_WITHOUT_TERMINAL);
        SimulatorEnd end = EndOf(simulatorsOfPorts[i]);
        EXPECT_EQ(end.frames, 0);
    }
}

// On a terminal each port asks its own downgrade question, one after the other, and each answer
// holds for its port only.
TEST_F(Fleet, DowngradeQuestionsOnATerminalAreAskedOncePerPort)
{
    std::vector<std::string> argv = {UPDATER};
    ASSERT_TRUE(AddLinkedPair({"--version-text", "3.10"}, &argv));
    std::string strError;
    ASSERT_TRUE(updater.StartOnTerminal(argv, &strError)) << strError;

    // The first question is answered Yes, the second No, whichever port asks first.
    for (const char* pszAnswer : {"y\n", "n\n"}) {
        const size_t nAsked = pszAnswer[0] == 'y' ? 1 : 2;
        const Clock::time_point giveUp = Clock::now() + UPDATER_RUN_LIMIT;
        while (Occurrences(updater.RawOutput(), DOWNGRADE_QUESTION) < nAsked && Clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(20));
        ASSERT_TRUE(updater.Type(pszAnswer));
    }
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    const std::string strScreen = updater.RawOutput();
    SCOPED_TRACE("updater showed:\n" + strScreen);

    EXPECT_EQ(nStatus, 1);
    EXPECT_EQ(Occurrences(strScreen, DOWNGRADE_QUESTION), 2u);
    for (const std::string& strPort : ports)
        EXPECT_EQ(Occurrences(strScreen, strPort + ":\r\n  " + NEWER_FIRMWARE), 1u) << strPort;

    // The table comes after the last redraw of the port lines, in plain lines.
    std::vector<std::string> lines;
    std::istringstream screen(strScreen.substr(strScreen.rfind("\r\n\r\n") + 4));
    for (std::string strLine; std::getline(screen, strLine);) {
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        lines.push_back(strLine);
    }
    FleetOutput output;
    output.header = lines.empty() ? "" : lines.front();
    output.rows.assign(lines.size() > 1 ? std::next(lines.begin()) : lines.end(), lines.end());
    std::vector<TableRow> rows = ParseTable(output);
    ASSERT_EQ(rows.size(), ports.size());
    std::vector<std::string> results;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].port, ports[i]);
        EXPECT_EQ(rows[i].message, rows[i].result == "updated" ? SUCCESS : DECLINED_MESSAGE);
        results.push_back(rows[i].result);
        SimulatorEnd end = EndOf(simulatorsOfPorts[i]);
        EXPECT_EQ(end.frames, rows[i].result == "updated" ? ALL_FRAMES : 0) << ports[i];
    }
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"declined", "updated"}));
}

struct InterruptCase {
    const char* name;
    const char* answerOption;
    const char* answerLine;  // how the question was answered, under its text
    int exitStatus;
    const char* result;
    const char* message;  // how the message begins
    const char* image;
};

const InterruptCase INTERRUPT_CASES[] = {
    {"NoLetsEveryTransferGoOn", "--no", "[y/n] n (--no)", 0, "updated", SUCCESS, "intact"},
    {"YesAbandonsEveryTransfer", "--yes", "[y/n] y (--yes)", 1, "interrupted",
     "transfer abandoned at the user's request after ", "incomplete"},
};

void PrintTo(const InterruptCase& c, std::ostream* pStream)
{
    *pStream << c.name;
}

class FleetInterrupt : public Fleet, public ::testing::WithParamInterface<InterruptCase> {};

// The lines of the transcript that show a frame accepted: from then on the port's transfer runs.
bool TransferRuns(const fs::path& trace)
{
    return ReadFile(trace).find(" answer 11 accepted ") != std::string::npos;
}

// Ctrl-C while the transfers run asks the close question once for all of them, and its answer holds
// for all: No lets each go on to its end, Yes abandons each and releases its port.
TEST_P(FleetInterrupt, CtrlCAsksOnceForAllRunningTransfers)
{
    const InterruptCase& c = GetParam();
    // Late answers stretch the transfers, so that Ctrl-C meets them running however slow the machine.
    const std::vector<std::string> SLOW_ANSWERS = {"--answer-delay", "20"};
    std::vector<std::string> arguments = {c.answerOption, "--trace", (dir / "t.txt").string()};
    ASSERT_TRUE(AddLinkedPair(SLOW_ANSWERS, &arguments));

    ASSERT_TRUE(StartUpdater(arguments));
    const Clock::time_point giveUp = Clock::now() + UPDATER_RUN_LIMIT;
    while (!(TransferRuns(dir / "t-dev1.txt") && TransferRuns(dir / "t-dev2.txt")) && Clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(20));
    updater.Signal(SIGINT);
    int nStatus = updater.Wait(UPDATER_RUN_LIMIT);
    std::vector<std::string> lines = Texts(updater.Output());
    SCOPED_TRACE("updater printed:\n" + updater.RawOutput() + Joined(updater.Errors()));

    EXPECT_EQ(nStatus, c.exitStatus);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "all ports:"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("  ") + c.answerLine), 1);
    EXPECT_EQ(MissingInOrder(lines, {"all ports:", "  Warning, data transfer in progress.",
                                     "  Are you sure you want to exit?", std::string("  ") + c.answerLine}),
              "");
    std::vector<TableRow> rows = ParseTable(SplitFleetOutput(lines));
    ASSERT_EQ(rows.size(), ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(ports[i]);
        EXPECT_EQ(rows[i].port, ports[i]);
        EXPECT_EQ(rows[i].result, c.result);
        EXPECT_EQ(rows[i].message.substr(0, std::strlen(c.message)), c.message);
        // An abandoned port is closed at once: the simulator sees the line end and reports.
        EXPECT_EQ(EndOf(simulatorsOfPorts[i]).image, c.image);
    }
}

INSTANTIATE_TEST_SUITE_P(Fleet, FleetInterrupt, ::testing::ValuesIn(INTERRUPT_CASES),
                         [](const ::testing::TestParamInfo<InterruptCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
