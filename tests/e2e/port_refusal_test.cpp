// port_refusal_test.cpp: pelmora-cli given a --port that is no serial device, is held by another program, or is its own terminal.
#include "scratch_directory.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

const char* const ARMED = "Downloading new firmware...";

struct NoSerialDevice {
    const char* name;
    const char* kind;    // what the test makes at the path: "directory", "file", "fifo", or a path of its own
    const char* reason;  // what the message says after "Error: " and the path
};

const char* const LIST_HINT = "See the serial ports with --list, and give the instrument's with --port.";

const NoSerialDevice NO_SERIAL_DEVICES[] = {
    {"Directory", "directory", " is a directory, not a serial device."},
    {"RegularFile", "file", " is a regular file, not a serial device."},
    {"Fifo", "fifo", " is a FIFO, not a serial device."},
    {"DeviceThatIsNoTerminal", "/dev/null", " is not a serial device."},
};

void PrintTo(const NoSerialDevice& c, std::ostream* pStream)
{
    *pStream << c.name;
}

class PortRefusal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.Path().empty()); }

    // Runs the updater to its end; gives its exit status.
    int RunUpdater(ChildProcess& updater, const std::vector<std::string>& argv)
    {
        std::string strError;
        EXPECT_TRUE(updater.Start(argv, &strError)) << strError;
        return updater.Wait(UPDATER_RUN_LIMIT);
    }

    ScratchDirectory scratch{"refusal"};
    const std::string& strDir = scratch.Path();
};

class PortRefusalKind : public PortRefusal, public ::testing::WithParamInterface<NoSerialDevice> {};

// The engine's message stays as it is; the line below it says what the path is.
TEST_P(PortRefusalKind, SaysWhatThePathIs)
{
    const NoSerialDevice& c = GetParam();
    std::string strPath = c.kind[0] == '/' ? std::string(c.kind) : strDir + "/port";
    const std::string strKind = c.kind;
    if (strKind == "directory") {
        ASSERT_EQ(mkdir(strPath.c_str(), 0700), 0);
    } else if (strKind == "file") {
        ASSERT_EQ(close(open(strPath.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    } else if (strKind == "fifo") {
        ASSERT_EQ(mkfifo(strPath.c_str(), 0600), 0);
    }

    ChildProcess updater;
    EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", strPath}), 1);
    std::vector<TimedLine> output = updater.Output();
    // One reason, and what to try.
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Error: " + strPath + c.reason);
    EXPECT_EQ(output[1].text, LIST_HINT);
}

INSTANTIATE_TEST_SUITE_P(PortRefusal, PortRefusalKind, ::testing::ValuesIn(NO_SERIAL_DEVICES),
                         [](const ::testing::TestParamInfo<NoSerialDevice>& info) { return info.param.name; });

// While one updater holds the instrument's port, a second one says who holds it.
TEST_F(PortRefusal, PortHeldByAnotherProgramNamesIt)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {"--start-in-bootloader", "--answer-delay", "20"}, &strDevice, &strError))
        << strError;
    ChildProcess first;
    ASSERT_TRUE(first.Start({UPDATER, "--port", strDevice, "--yes"}, &strError)) << strError;
    TimedLine line;
    ASSERT_TRUE(first.WaitForLine(ARMED, UPDATER_RUN_LIMIT, &line));

    ChildProcess second;
    EXPECT_EQ(RunUpdater(second, {UPDATER, "--port", strDevice}), 1);
    std::vector<TimedLine> output = second.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_TRUE(std::regex_match(
        output[0].text, std::regex("Error: " + strDevice + " is in use by another program: pelmora-cli \\(process [0-9]+\\)\\.")))
        << output[0].text;
    EXPECT_EQ(output[1].text, "Close that program, or give another port with --port.");
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(UPDATER_RUN_LIMIT), 1);
}

// Where a serial program left a UUCP lock file, the holder it names is the one given: here this
// test's own process, while a flock(1) holds the port.
TEST_F(PortRefusal, LockFileNamesTheHolder)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    ChildProcess holder;
    ASSERT_TRUE(holder.Start({"/bin/bash", "-c", "exec 3<>\"$0\"; flock -n 3 && echo held && exec sleep 60", strDevice},
                             &strError))
        << strError;
    TimedLine line;
    ASSERT_TRUE(holder.WaitForLine("held", UPDATER_RUN_LIMIT, &line)) << Joined(holder.Errors());

    const std::string strLockFile = "/run/lock/LCK.." + strDevice.substr(strDevice.rfind('/') + 1);
    std::FILE* pLock = std::fopen(strLockFile.c_str(), "wx");
    if (!pLock)
        GTEST_SKIP() << "cannot make " << strLockFile;
    std::fprintf(pLock, "%10d\n", static_cast<int>(getpid()));
    std::fclose(pLock);
    std::string strOwnName;
    std::getline(std::ifstream("/proc/self/comm"), strOwnName);

    ChildProcess updater;
    EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", strDevice}), 1);
    std::remove(strLockFile.c_str());
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Error: " + strDevice + " is in use by another program: " + strOwnName + " (process " +
                                  std::to_string(getpid()) + ").");
}

// The program's own terminal as its port: its bytes would go to the screen, the keys to the
// instrument. Refused before anything is written there.
TEST_F(PortRefusal, OwnControllingTerminalIsRefused)
{
    for (const char* pszScript : {"exec \"$0\" --port /dev/tty", "exec \"$0\" --port \"$(tty)\""}) {
        SCOPED_TRACE(pszScript);
        ChildProcess updater;
        std::string strError;
        ASSERT_TRUE(updater.StartOnTerminal({"/bin/bash", "-c", pszScript, UPDATER}, &strError)) << strError;
        EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
        EXPECT_TRUE(std::regex_search(updater.RawOutput(),
                                      std::regex("Error: /dev/[a-z/0-9]+ is this program's own terminal, not the "
                                                 "instrument's port\\.\r?\n$")))
            << updater.RawOutput();
    }
}

TEST_F(PortRefusal, TerminalOfAStandardStreamIsRefused)
{
    int nMaster = -1;
    int nSlave = -1;
    char szSlave[64] = {};
    ASSERT_EQ(openpty(&nMaster, &nSlave, szSlave, nullptr, nullptr), 0);
    close(nSlave);
    ChildProcess updater;
    // Without a controlling terminal (a session of its own), with its output on the terminal.
    EXPECT_EQ(RunUpdater(updater, {"/bin/bash", "-c", "exec \"$0\" --port \"$1\" 2>\"$1\"", UPDATER, szSlave}), 1);
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 1u) << Joined(output);
    EXPECT_EQ(output[0].text, std::string("Error: ") + szSlave +
                                  " is the terminal of this program's standard error, not the instrument's port.");
    close(nMaster);
}

}  // namespace
