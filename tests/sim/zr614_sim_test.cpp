// zr614_sim_test.cpp: zr614-sim in real time: its device, its answers, its end and its report.
// Waits are bounded generously and no exact time is asserted.
#include "carried_image.h"
#include "link_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the zr614-sim program as a child process and checks it from outside: through the device it
// names, its link, its exit status and its printed report. A test starts SimProcess, reads the
// device path from the first output line, talks to that device over a descriptor of its own, then
// calls Wait and finally reads the remaining output. That order matters, because the device line
// must be taken off the pipe before the report, and the report is complete only once the child has
// ended. Reads and waits share one bound through Deadline, so a stuck simulator fails a test
// instead of blocking it.
extern char** environ;

namespace {

const int WAIT_MS = 10000;

// A time limit fixed at construction, so several waits in a loop share one budget rather than each
// starting a new one. It uses the steady clock, which a change of the system time does not move.
class Deadline {
public:
    explicit Deadline(int nMs) : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs)) {}
    int RemainingMs() const
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        // Clamped at 0 because poll takes a negative time-out as an endless wait; with 0 it only
        // looks and returns.
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

// Outside 0 to 255, so it equals no byte that ReadFrom compares as unsigned char.
const int NO_STOP = -1;

// Reads until the byte nStop has come, until n bytes came, or until end of file, error or time-out.
std::string ReadFrom(int nFd, std::size_t n, int nStop)
{
    std::string bytes;
    Deadline deadline(WAIT_MS);
    // The cast keeps byte 0xFF at 255; as a signed char it would be -1 and match NO_STOP, cutting
    // the read short.
    while (bytes.size() < n && (bytes.empty() || static_cast<unsigned char>(bytes.back()) != nStop)) {
        pollfd fd{nFd, POLLIN, 0};
        if (poll(&fd, 1, deadline.RemainingMs()) <= 0)
            break;
        // One byte at a time, so nothing after the stop byte is consumed and the next call on the
        // same descriptor finds it.
        char c;
        if (read(nFd, &c, 1) != 1)
            break;
        bytes += c;
    }
    return bytes;
}

std::string ReadLine(int nFd)
{
    return ReadFrom(nFd, 4096, '\n');
}

std::string ReadBytes(int nFd, std::size_t n)
{
    return ReadFrom(nFd, n, NO_STOP);
}

// Returns void because ASSERT_EQ leaves the function with a plain return. A short write counts as
// a failure and is not continued.
void WriteAll(int nFd, const std::string& bytes)
{
    ASSERT_EQ(write(nFd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// zr614-sim as a child process whose standard output the test reads.
class SimProcess {
public:
    // Kills and reaps a child that was not waited for or outlasted Wait, so a failed assertion
    // leaves neither a running simulator nor a zombie.
    ~SimProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_nStdout >= 0)
            close(m_nStdout);
    }

    // With bCloseStandard the simulator starts with descriptors 0 to 2 closed, and nothing of its
    // output is read. A launcher (a program and its options) starts the simulator when given.
    void Start(std::vector<std::string> args, bool bCloseStandard = false, std::vector<std::string> launcher = {})
    {
        int anPipe[2];
        ASSERT_EQ(pipe(anPipe), 0);
        args.insert(args.begin(), ZR614_SIM_PATH);
        args.insert(args.begin(), launcher.begin(), launcher.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (bCloseStandard) {
            for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; ++nFd)
                posix_spawn_file_actions_addclose(&actions, nFd);
        } else {
            posix_spawn_file_actions_adddup2(&actions, anPipe[1], STDOUT_FILENO);
        }
        posix_spawn_file_actions_addclose(&actions, anPipe[0]);
        posix_spawn_file_actions_addclose(&actions, anPipe[1]);
        int nError = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(anPipe[1]);
        m_nStdout = anPipe[0];
        ASSERT_EQ(nError, 0);
    }

    // The first line: the device to open.
    std::string DevicePath()
    {
        std::string line = ReadLine(m_nStdout);
        // Drops the newline. An empty line, from end of file or a time-out, is returned as it is,
        // since size() - 1 would wrap.
        return line.empty() ? line : line.substr(0, line.size() - 1);
    }

    // The exit status, or -1 when the process did not end in time (it is killed then).
    int Wait()
    {
        Deadline deadline(WAIT_MS);
        int nStatus = 0;
        while (waitpid(m_pid, &nStatus, WNOHANG) == 0) {
            // m_pid is left set here, which is what makes the destructor kill the process.
            if (deadline.RemainingMs() == 0)
                return -1;
            usleep(5000);
        }
        // The child is reaped and its number may be reused, so the destructor must no longer
        // signal it.
        m_pid = -1;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    // Reads to end of file, so call it after Wait; with the child still running it would sit out
    // the whole time limit. A line already taken by DevicePath is not repeated.
    std::string RestOfOutput() { return ReadFrom(m_nStdout, 1 << 20, NO_STOP); }

    void Signal(int nSignal) { kill(m_pid, nSignal); }

private:
    pid_t m_pid = -1;
    int m_nStdout = -1;
};

int OpenDevice(const std::string& path)
{
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    return open(path.c_str(), O_RDWR | O_NOCTTY);
}

// The answer to a wake-up on the device at path, or "" when it cannot be opened.
std::string WakeUp(const std::string& path)
{
    int nFd = OpenDevice(path);
    if (nFd < 0)
        return "";
    WriteAll(nFd, "\r\n");
    std::string line = ReadLine(nFd);
    // Closing ends the exchange from the host's side; tests that call Wait next rely on it to make
    // the simulator finish.
    close(nFd);
    return line;
}

TEST(Zr614Sim, AnswersTheWakeUpThroughItsLinkAndReportsWhenTheLineCloses)
{
    CLinkDirectory dir;
    SimProcess sim;
    sim.Start({"--quiet", "--timeout", "20000", "--link", dir.Link()});
    std::string device = sim.DevicePath();
    ASSERT_FALSE(device.empty());
    char achTarget[256] = {};
    // readlink adds no terminator: the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink(dir.Link().c_str(), achTarget, sizeof achTarget - 1), 0);
    EXPECT_EQ(std::string(achTarget), device);

    EXPECT_EQ(WakeUp(dir.Link()), "ZR614 VER 3.00\r\n") << "raw line: no echo, no CR/LF translation";

    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.RestOfOutput().find("zr614-sim: received 0 bytes in 0 frames; image incomplete\n"),
              std::string::npos);
    struct stat status {};
    // lstat looks at the link itself; stat would also fail on a link left dangling.
    EXPECT_NE(lstat(dir.Link().c_str(), &status), 0) << "the link is removed at the end";
}

TEST(Zr614Sim, ClosedStandardDescriptorsKeepTheLineClean)
{
    CLinkDirectory dir;
    SimProcess sim;
    sim.Start({"--timeout", "20000", "--link", dir.Link()}, true);
    Deadline deadline(WAIT_MS);
    struct stat status {};
    // There is no output to read here, so the appearance of the link shows that the device is
    // ready. With 0 to 2 closed, newly opened files take those numbers, and a stray print could
    // land on the device line.
    while (lstat(dir.Link().c_str(), &status) != 0 && deadline.RemainingMs() > 0)
        usleep(5000);
    EXPECT_EQ(WakeUp(dir.Link()), "ZR614 VER 3.00\r\n") << "the device line or the log went onto the line";
    EXPECT_EQ(sim.Wait(), 1);
}

TEST(Zr614Sim, WholeImageEndsWithExitZeroAndIntact)
{
    SimProcess sim;
    sim.Start({"--start-in-bootloader", "--quiet", "--timeout", "30000"});
    int nFd = OpenDevice(sim.DevicePath());
    ASSERT_GE(nFd, 0);
    WriteAll(nFd, "\r\n");
    EXPECT_EQ(ReadLine(nFd), "ZR614 BOOT\r\n");
    WriteAll(nFd, "B");
    ASSERT_EQ(ReadBytes(nFd, 1), "B");
    const std::vector<uint8_t>& image = zr614::CarriedImage();
    for (std::size_t nOffset = 0; nOffset < image.size();) {
        // A frame is a two-byte length, high byte first, followed by that many bytes: length bytes
        // 0x01 0x02 give 2 + 258 = 260 bytes to send.
        std::size_t nLen = 2 + (image[nOffset] << 8 | image[nOffset + 1]);
        WriteAll(nFd, std::string(image.begin() + nOffset, image.begin() + nOffset + nLen));
        // Each frame is acknowledged before the next goes out, so a failure names the offset of
        // the frame concerned.
        ASSERT_EQ(ReadBytes(nFd, 1), "\x11") << "frame at " << nOffset;
        nOffset += nLen;
    }
    close(nFd);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_NE(sim.RestOfOutput().find("zr614-sim: received 46524 bytes in 307 frames; image intact\n"),
              std::string::npos);
}

TEST(Zr614Sim, HangUpClosesTheLine)
{
    SimProcess sim;
    sim.Start({"--start-in-bootloader", "--hang-up-at-frame", "1", "--quiet", "--timeout", "20000"});
    int nFd = OpenDevice(sim.DevicePath());
    ASSERT_GE(nFd, 0);
    WriteAll(nFd, "B");
    ASSERT_EQ(ReadBytes(nFd, 1), "B");
    // The explicit length is needed because a plain literal would end at its first zero byte.
    // These two bytes are the length field that opens frame 1, enough to trigger the hang-up.
    WriteAll(nFd, std::string("\0\0", 2));
    pollfd fd{nFd, POLLIN, 0};
    // poll reports a hang-up even though only POLLIN is asked for, so this wakes without a byte
    // arriving.
    ASSERT_GT(poll(&fd, 1, WAIT_MS), 0);
    char c;
    EXPECT_LE(read(nFd, &c, 1), 0) << "end of file or an error, no byte";
    close(nFd);
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.RestOfOutput().find("received 0 bytes in 0 frames; image incomplete"), std::string::npos);
}

TEST(Zr614Sim, SessionAfterAHangUpIsANewDeviceBehindTheLink)
{
    CLinkDirectory dir;
    SimProcess sim;
    sim.Start({"--start-in-bootloader", "--hang-up-at-frame", "1", "--sessions", "2", "--quiet", "--timeout",
               "20000", "--link", dir.Link()});
    ASSERT_FALSE(sim.DevicePath().empty());
    int nFd = OpenDevice(dir.Link());
    ASSERT_GE(nFd, 0);
    WriteAll(nFd, "B");
    ASSERT_EQ(ReadBytes(nFd, 1), "B");
    WriteAll(nFd, std::string("\0\0", 2));
    EXPECT_EQ(ReadBytes(nFd, 1), "") << "hung up";
    close(nFd);

    // The device comes back (perhaps under the same name) once the simulator has made it anew.
    Deadline deadline(WAIT_MS);
    std::string answer;
    // While the link or its device is missing, WakeUp returns an empty string and the loop tries
    // again. The successful call closes the device, which ends the second session.
    while (answer.empty() && deadline.RemainingMs() > 0) {
        answer = WakeUp(dir.Link());
        usleep(5000);
    }
    EXPECT_EQ(answer, "ZR614 BOOT\r\n") << "the bootloader, whose transfer was cut short";
    EXPECT_EQ(sim.Wait(), 1) << "two sessions served";
}

// Root passes a device's exclusivity (TIOCEXCL); the kernel holds any other user to it.
const uid_t NOBODY = 65534;

// The answer to a wake-up from a process of a user other than root: nobody when the test is root.
std::string WakeUpAsUser(const std::string& path)
{
    int anPipe[2];
    if (pipe(anPipe) != 0)
        return "";
    pid_t pid = fork();
    if (pid == 0) {
        close(anPipe[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(1);
        int nFd = OpenDevice(path);
        std::string line;
        if (nFd >= 0 && write(nFd, "\r\n", 2) == 2)
            line = ReadLine(nFd);
        _exit(write(anPipe[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(anPipe[1]);
    std::string answer = pid > 0 ? ReadFrom(anPipe[0], 4096, NO_STOP) : "";
    close(anPipe[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return answer;
}

TEST(Zr614Sim, DeviceLeftExclusiveByAClosedUpdaterOpensForTheNextSession)
{
    // The simulator runs as a user other than root too, as a user's demonstration does: the kernel
    // holds its own opens to the exclusivity as well.
    std::vector<std::string> launcher;
    if (geteuid() == 0)
        launcher = {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
                    "--clear-groups"};
    SimProcess sim;
    sim.Start({"--sessions", "2", "--quiet", "--timeout", "20000"}, false, launcher);
    std::string device = sim.DevicePath();
    ASSERT_FALSE(device.empty());
    int nFd = OpenDevice(device);
    ASSERT_GE(nFd, 0);
    ASSERT_EQ(ioctl(nFd, TIOCEXCL), 0);
    WriteAll(nFd, "\r\n");
    EXPECT_EQ(ReadLine(nFd), "ZR614 VER 3.00\r\n");
    // Closed without TIOCNXCL, as the descriptor of an updater that was killed.
    close(nFd);

    Deadline deadline(WAIT_MS);
    std::string answer;
    while (answer.empty() && deadline.RemainingMs() > 0) {
        answer = WakeUpAsUser(device);
        usleep(5000);
    }
    EXPECT_EQ(answer, "ZR614 VER 3.00\r\n") << "the next updater, not root, opens the device";
    EXPECT_EQ(sim.Wait(), 1) << "two sessions served";
}

// A bench's next instrument: after the updater closed the line, the device and the link go for
// the gap, then the instrument is back behind the link, as a new device would be.
TEST(Zr614Sim, ReplugBetweenSessionsTakesTheLinkAwayForTheGap)
{
    CLinkDirectory dir;
    SimProcess sim;
    sim.Start({"--sessions", "2", "--replug-between-sessions", "1000", "--quiet", "--timeout", "20000", "--link",
               dir.Link()});
    ASSERT_FALSE(sim.DevicePath().empty());
    EXPECT_EQ(WakeUp(dir.Link()), "ZR614 VER 3.00\r\n");

    Deadline gone(WAIT_MS);
    struct stat status;
    while (lstat(dir.Link().c_str(), &status) == 0 && gone.RemainingMs() > 0)
        usleep(5000);
    EXPECT_NE(lstat(dir.Link().c_str(), &status), 0) << "the link stayed: the instrument was never unplugged";
    Deadline back(WAIT_MS);
    std::string answer;
    while (answer.empty() && back.RemainingMs() > 0) {
        answer = WakeUp(dir.Link());
        usleep(5000);
    }
    EXPECT_EQ(answer, "ZR614 VER 3.00\r\n") << "plugged in again, its application answers";
    EXPECT_EQ(sim.Wait(), 1) << "two sessions served, no image";
}

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    int nSignal;  // sent once the device line is read; 0: none
};

class RunEnd : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, ReportsAndExitsOneWithoutAnUpdater)
{
    SimProcess sim;
    sim.Start(GetParam().args);
    // Reading the device line first makes sure the simulator is up before a signal is sent.
    ASSERT_FALSE(sim.DevicePath().empty());
    if (GetParam().nSignal)
        sim.Signal(GetParam().nSignal);
    // A simulator killed outright by the signal would give -1 here, so 1 shows that it caught the
    // signal and ended by itself.
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.RestOfOutput().find("zr614-sim: received 0 bytes in 0 frames; image incomplete\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEnd,
                         testing::Values(EndCase{"Timeout", {"--quiet", "--timeout", "100"}, 0},
                                         EndCase{"Sigterm", {"--quiet", "--timeout", "20000"}, SIGTERM},
                                         EndCase{"Sigint", {"--quiet", "--timeout", "20000"}, SIGINT}),
                         [](const testing::TestParamInfo<EndCase>& caseInfo) { return caseInfo.param.name; });

TEST(Zr614Sim, HelpExitsZeroAndABadCommandLineTwo)
{
    SimProcess help;
    help.Start({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    // rfind with position 0 matches only at the start, making this a prefix check.
    EXPECT_EQ(help.RestOfOutput().rfind("Usage: zr614-sim", 0), 0u);

    SimProcess bad;
    bad.Start({"--refuse-frame", "0"});
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_EQ(bad.RestOfOutput(), "") << "no device line on a bad command line";
}

}  // namespace
