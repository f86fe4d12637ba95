// port_refusal_test.cpp: pelmora-cli given a --port that is no serial device, is held by another program, or is its own terminal.
#include "scratch_directory.h"
#include "simulator_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <pty.h>
#include <regex>
#include <sys/inotify.h>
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
    void SetUp() override
    {
        ASSERT_FALSE(scratch.Path().empty());
        setenv("PELMORA_LOCK_DIR", strDir.c_str(), 1);
    }

    // Runs the updater to its end; gives its exit status.
    int RunUpdater(ChildProcess& updater, const std::vector<std::string>& argv)
    {
        std::string strError;
        EXPECT_TRUE(updater.Start(argv, &strError)) << strError;
        return updater.Wait(UPDATER_RUN_LIMIT);
    }

    // Starts holder, which holds strDevice with flock(1) and then runs strProgram (sleep, under a
    // name of its own) for a minute; gives its process id, 0 when it did not come up.
    int HoldPort(ChildProcess& holder, const std::string& strDevice, const std::string& strProgram)
    {
        std::string strError;
        EXPECT_TRUE(holder.Start({"/bin/bash", "-c", "exec 3<>\"$0\"; flock -n 3 && echo held $$ && exec \"$1\" 60",
                                  strDevice, strProgram},
                                 &strError))
            << strError;
        TimedLine line;
        EXPECT_TRUE(holder.WaitForLine("held", UPDATER_RUN_LIMIT, &line)) << Joined(holder.Errors());
        return line.text.size() > 5 ? std::atoi(line.text.substr(5).c_str()) : 0;
    }

    // Leaves a UUCP lock file for strDevice that names nPid, as a serial program does, in the
    // fixture's own lock directory, where the program under test looks (PELMORA_LOCK_DIR).
    void LeaveLockFile(const std::string& strDevice, int nPid)
    {
        std::ofstream(LockFileOf(strDevice)) << std::setw(10) << nPid << "\n";
    }

    std::string LockFileOf(const std::string& strDevice) const
    {
        return strDir + "/LCK.." + strDevice.substr(strDevice.rfind('/') + 1);
    }

    void TearDown() override { unsetenv("PELMORA_LOCK_DIR"); }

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
                         [](const ::testing::TestParamInfo<NoSerialDevice>& caseInfo) { return caseInfo.param.name; });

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
        output[0].text, std::regex("Error: " + strDevice + " is in use by another program: pelmora-cli \\(process [0-9]+\\), by its lock "
                                  "file " + strDir + "/LCK\\.\\.[0-9]+\\.")))
        << output[0].text;
    EXPECT_EQ(output[1].text, "Close that program, or give another port with --port.");
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(UPDATER_RUN_LIMIT), 1);
}

// The holder's name is its program's file name, which anyone can choose; here the lock file names
// it. On the terminal its controls show as escapes, and the terminal is sent no escape sequence.
TEST_F(PortRefusal, HolderNameWithControlsShowsAsEscapes)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    const std::string strHostileName = "z\x1b]0;x\x07\x1b[2J\xc2\x9b";
    const std::string strProgram = strDir + "/" + strHostileName;
    ASSERT_EQ(symlink("/bin/sleep", strProgram.c_str()), 0);
    ChildProcess holder;
    const int nHolder = HoldPort(holder, strDevice, strProgram);
    ASSERT_NE(nHolder, 0);
    LeaveLockFile(strDevice, nHolder);
    // The holder runs under its name once its exec is done.
    std::string strName;
    for (int i = 0; i < 2000 && strName != strHostileName.substr(0, 15); ++i) {
        usleep(10000);
        std::ifstream comm("/proc/" + std::to_string(nHolder) + "/comm");
        std::getline(comm, strName);
    }

    ChildProcess updater;
    ASSERT_TRUE(updater.StartOnTerminal({UPDATER, "--port", strDevice}, &strError)) << strError;
    EXPECT_EQ(updater.Wait(UPDATER_RUN_LIMIT), 1);
    const std::string strOutput = updater.RawOutput();
    EXPECT_TRUE(std::regex_search(strOutput, std::regex(" is in use by another program: z\\\\e\\]0;x\\\\x07\\\\e\\[2J"
                                                        "\\\\x9b \\(process [0-9]+\\), by its lock file ")))
        << strOutput;
    EXPECT_EQ(strOutput.find('\x1b'), std::string::npos) << strOutput;
    EXPECT_EQ(strOutput.find("\xc2\x9b"), std::string::npos) << strOutput;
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
    ASSERT_NE(HoldPort(holder, strDevice, "sleep"), 0);
    LeaveLockFile(strDevice, static_cast<int>(getpid()));
    std::string strOwnName;
    std::getline(std::ifstream("/proc/self/comm"), strOwnName);

    ChildProcess updater;
    EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", strDevice}), 1);
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Error: " + strDevice + " is in use by another program: " + strOwnName + " (process " +
                                  std::to_string(getpid()) + "), by its lock file " + LockFileOf(strDevice) + ".");
}

// A program that keeps to the lock-file convention and holds the port without flock or TIOCEXCL:
// the lock alone keeps pelmora-cli from opening the device, whose open would raise DTR and RTS
// under the holder's feet, and its holder is named. A lock whose process has ended is taken.
TEST_F(PortRefusal, LiveHoldersLockKeepsTheOpenFromTheDevice)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    ChildProcess holder;
    ASSERT_TRUE(holder.Start({"/bin/bash", "-c", "echo up $$; exec sleep 60"}, &strError)) << strError;
    TimedLine line;
    ASSERT_TRUE(holder.WaitForLine("up", UPDATER_RUN_LIMIT, &line));
    const int nHolder = std::atoi(line.text.substr(3).c_str());
    LeaveLockFile(strDevice, nHolder);
    const int nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(nWatch, 0);
    ASSERT_GE(inotify_add_watch(nWatch, strDevice.c_str(), IN_OPEN), 0);

    ChildProcess updater;
    EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", strDevice, "--yes"}), 1);
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Error: " + strDevice + " is in use by another program: sleep (process " +
                                  std::to_string(nHolder) + "), by its lock file " + LockFileOf(strDevice) + ".");
    inotify_event event;
    EXPECT_LT(read(nWatch, &event, sizeof event), 0) << "the refused updater opened the device";
    close(nWatch);

    holder.Signal(SIGKILL);
    holder.Wait(UPDATER_RUN_LIMIT);
    ChildProcess next;
    ASSERT_TRUE(next.Start({UPDATER, "--port", strDevice, "--yes"}, &strError)) << strError;
    EXPECT_TRUE(next.WaitForLine(ARMED, UPDATER_RUN_LIMIT, &line)) << Joined(next.Output());
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(UPDATER_RUN_LIMIT), 1);
    EXPECT_FALSE(std::ifstream(LockFileOf(strDevice)).good())
        << "the lock outlived the updater";
}

// A lock file that names no process (here a FIFO, which a blind read would wait on for ever) is a
// holder that cannot be checked: the port is refused at once, and the message names the file.
TEST_F(PortRefusal, LockFileThatNamesNoProcessIsNamed)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    ASSERT_EQ(mkfifo(LockFileOf(strDevice).c_str(), 0644), 0);

    ChildProcess updater;
    EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", strDevice, "--yes"}), 1);
    std::vector<TimedLine> output = updater.Output();
    ASSERT_EQ(output.size(), 2u) << Joined(output);
    EXPECT_EQ(output[0].text, "Error: " + strDevice + " is in use by another program: its lock file " +
                                  LockFileOf(strDevice) +
                                  " names no process that can be checked; remove it if no program uses the port.");
    struct stat status;
    EXPECT_TRUE(lstat(LockFileOf(strDevice).c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
}

// Two names of one device, a link and the device or two paths to its node, would be two
// instruments to the run, the second refused as held by another program (the run's own lock).
// Refused as a whole before the device is opened or locked.
TEST_F(PortRefusal, TwoNamesOfOnePortAreRefusedBeforeAnyOpen)
{
    ChildProcess simulator;
    std::string strDevice;
    std::string strError;
    ASSERT_TRUE(StartSimulator(&simulator, {}, &strDevice, &strError)) << strError;
    const std::string strLink = strDir + "/zr";
    ASSERT_EQ(symlink(strDevice.c_str(), strLink.c_str()), 0);
    const std::string strDotted = "/dev/pts/../pts/" + strDevice.substr(strDevice.rfind('/') + 1);
    const std::string PAIRS[][2] = {{strDevice, strLink}, {strLink, strDotted}};
    for (const auto& names : PAIRS) {
        SCOPED_TRACE(names[0] + " and " + names[1]);
        const int nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(nWatch, 0);
        ASSERT_GE(inotify_add_watch(nWatch, strDevice.c_str(), IN_OPEN), 0);
        ChildProcess updater;
        EXPECT_EQ(RunUpdater(updater, {UPDATER, "--port", names[0], "--port", names[1], "--yes"}), 2);
        EXPECT_EQ(Joined(updater.Errors()), "pelmora-cli: --port " + names[0] + " and --port " + names[1] +
                                                " name one port; give each port once\n");
        EXPECT_TRUE(updater.Output().empty()) << Joined(updater.Output());
        inotify_event event;
        EXPECT_LT(read(nWatch, &event, sizeof event), 0) << "the refused updater opened the device";
        close(nWatch);
        EXPECT_FALSE(std::ifstream(LockFileOf(strDevice)).good());
    }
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
