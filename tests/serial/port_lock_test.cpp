// port_lock_test.cpp: the UUCP lock file of a port on a pseudo-terminal: a live holder's lock keeps
// the open from the device, a dead one's is taken, and every close and failure removes ours.
#include "pty_pair.h"
#include "serial_port.h"
#include "uucp_lock.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const DWORD LINE_BAUD = 921600;
const DWORD OPEN_TIMEOUT_MS = 2000;

HANDLE OpenDevice(const std::string& strPath)
{
    return CreateFileA(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The id of a process that has ended.
pid_t EndedProcess()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string LockText(long nPid)
{
    char szText[16];
    std::snprintf(szText, sizeof szText, "%10ld\n", nPid);
    return szText;
}

// A pseudo-terminal, a lock directory of the test's own (PELMORA_LOCK_DIR) and a watch that counts
// the opens of the terminal's device node.
class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pty.Create());
        char szDirectory[] = "/tmp/pelmora-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(szDirectory), nullptr);
        m_strDirectory = szDirectory;
        setenv("PELMORA_LOCK_DIR", m_strDirectory.c_str(), 1);
        m_strLockFile = m_strDirectory + "/LCK.." + m_pty.SlavePath().substr(m_pty.SlavePath().rfind('/') + 1);
        m_nWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(m_nWatch, 0);
        ASSERT_GE(inotify_add_watch(m_nWatch, m_pty.SlavePath().c_str(), IN_OPEN), 0);
    }

    void TearDown() override
    {
        unsetenv("PELMORA_LOCK_DIR");
        close(m_nWatch);
        std::remove(m_strLockFile.c_str());
        rmdir(m_strDirectory.c_str());
    }

    void LeaveLock(long nPid)
    {
        std::ofstream(m_strLockFile) << LockText(nPid);
    }

    // The lock file's content; empty when there is none.
    std::string Lock() const
    {
        std::ifstream lock(m_strLockFile);
        return std::string((std::istreambuf_iterator<char>(lock)), std::istreambuf_iterator<char>());
    }

    // How many times the device node was opened since the last call.
    int OpensSeen()
    {
        int nOpens = 0;
        char achEvents[4096];
        ssize_t nRead;
        while ((nRead = read(m_nWatch, achEvents, sizeof achEvents)) > 0)
            nOpens += static_cast<int>(static_cast<size_t>(nRead) / sizeof(inotify_event));
        return nOpens;
    }

    PtyPair m_pty;
    std::string m_strDirectory;
    std::string m_strLockFile;
    int m_nWatch = -1;
};

// What a lock file's directory entry is: its inode, kind and size, read without opening it.
std::string EntryOf(const std::string& strPath)
{
    struct stat status;
    if (lstat(strPath.c_str(), &status) != 0)
        return std::string();
    return std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) + " " + std::to_string(status.st_size);
}

void WriteFile(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath, std::ios::binary) << strText;
}

struct LockCase {
    const char* name;
    void (*leave)(const std::string& strLockFile);  // makes what is in the lock file's place; nullptr: nothing
    bool bOpens;
};

// init lives as long as the system does. Anything in the lock file's place that is no small
// regular file naming a process is a holder that cannot be checked: the port is refused, and the
// file is neither read past a few dozen bytes, nor waited on, nor removed.
const LockCase LOCK_CASES[] = {
    {"LiveHolder", [](const std::string& strLock) { WriteFile(strLock, LockText(1)); }, false},
    {"LiveHolderWithItsName", [](const std::string& strLock) { WriteFile(strLock, "         1 minicom root\n"); }, false},
    {"LiveHolderAsBinary",
     [](const std::string& strLock) {
         int nPid = 1;
         WriteFile(strLock, std::string(reinterpret_cast<const char*>(&nPid), sizeof nPid));
     },
     false},
    {"HolderThatEnded", [](const std::string& strLock) { WriteFile(strLock, LockText(EndedProcess())); }, true},
    {"NoLock", nullptr, true},
    {"LinkToDevZero", [](const std::string& strLock) { ASSERT_EQ(symlink("/dev/zero", strLock.c_str()), 0); }, false},
    {"LinkToAStaleLock",
     [](const std::string& strLock) {
         WriteFile(strLock + ".target", LockText(EndedProcess()));
         ASSERT_EQ(symlink((strLock + ".target").c_str(), strLock.c_str()), 0);
     },
     false},
    {"Fifo", [](const std::string& strLock) { ASSERT_EQ(mkfifo(strLock.c_str(), 0644), 0); }, false},
    {"Directory", [](const std::string& strLock) { ASSERT_EQ(mkdir(strLock.c_str(), 0755), 0); }, false},
    {"HugeFile",
     [](const std::string& strLock) {
         WriteFile(strLock, LockText(EndedProcess()));
         ASSERT_EQ(truncate(strLock.c_str(), 1L << 30), 0);
     },
     false},
    {"Garbage", [](const std::string& strLock) { WriteFile(strLock, "\x01garbage\xff\n"); }, false},
    {"DigitsRunOn", [](const std::string& strLock) { WriteFile(strLock, "12345abc\n"); }, false},
    {"Empty", [](const std::string& strLock) { WriteFile(strLock, ""); }, false},
};

void PrintTo(const LockCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

class PortLockCaseTest : public PortLockTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PortLockCaseTest, LockDecidesBeforeTheDeviceIsOpened)
{
    const LockCase& c = GetParam();
    if (c.leave)
        c.leave(m_strLockFile);
    const std::string strLeft = EntryOf(m_strLockFile);
    OpensSeen();

    HANDLE h = OpenDevice(m_pty.SlavePath());
    if (!c.bOpens) {
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(OpensSeen(), 0) << "the refused open reached the device";
        EXPECT_EQ(EntryOf(m_strLockFile), strLeft) << "the holder's lock was touched";
        std::remove((m_strLockFile + ".target").c_str());
        return;
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpensSeen(), 1);
    EXPECT_EQ(Lock(), LockText(getpid()));
    EXPECT_EQ(OpenDevice(m_pty.SlavePath()), INVALID_HANDLE_VALUE) << "our own lock let a second open through";
    EXPECT_EQ(OpensSeen(), 0);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Lock(), "") << "the close left the lock file";
}

INSTANTIATE_TEST_SUITE_P(Cases, PortLockCaseTest, ::testing::ValuesIn(LOCK_CASES),
                         [](const ::testing::TestParamInfo<LockCase>& caseInfo) { return caseInfo.param.name; });

// Each way an open fails once the lock is taken gives the lock up again.
TEST_F(PortLockTest, FailedOpensLeaveNoLock)
{
    CSerialPort port;
    EXPECT_EQ(port.Open(m_pty.SlavePath().c_str(), 0, OPEN_TIMEOUT_MS), 0) << "0 would mean hang up";
    EXPECT_EQ(Lock(), "") << "after a set-up that failed";

    int nFd = open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nFd, 0);
    ASSERT_EQ(flock(nFd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenDevice(m_pty.SlavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lock(), "") << "after a flock held by a program that takes no lock file";
    close(nFd);

    const std::string strNoTerminal = m_strDirectory + "/file";
    std::ofstream(strNoTerminal).put('x');
    EXPECT_EQ(OpenDevice(strNoTerminal), INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::ifstream(m_strDirectory + "/LCK..file").good(), false) << "after an open of no terminal";
    std::remove(strNoTerminal.c_str());

    ASSERT_EQ(port.Open(m_pty.SlavePath().c_str(), LINE_BAUD, OPEN_TIMEOUT_MS), 1);
    EXPECT_EQ(Lock(), LockText(getpid()));
    port.Close();
    EXPECT_EQ(Lock(), "");
}

// A lock directory that is not there, or that this program may not write, takes nothing away:
// the port opens as it would without the convention.
TEST_F(PortLockTest, UnusableLockDirectoryLeavesTheOpenAsItWas)
{
    for (const std::string& strDirectory : {m_strDirectory + "/missing", std::string("/proc")}) {
        SCOPED_TRACE(strDirectory);
        setenv("PELMORA_LOCK_DIR", strDirectory.c_str(), 1);
        HANDLE h = OpenDevice(m_pty.SlavePath());
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(h));
    }
}

// A child that shares the port's descriptor after a fork has an id of its own: its close leaves
// the parent's lock in place.
TEST_F(PortLockTest, ChildsCloseLeavesTheParentsLock)
{
    HANDLE h = OpenDevice(m_pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(CloseHandle(h) ? 0 : 1);
    int nStatus = -1;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(Lock(), LockText(getpid()));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Lock(), "");
}

// A program that ends by quick_exit with the port open takes its lock file with it.
TEST_F(PortLockTest, QuickExitLeavesNoLock)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child's status is the error of a failed open, as far as a status can carry it.
    if (child == 0)
        std::quick_exit(OpenDevice(m_pty.SlavePath()) != INVALID_HANDLE_VALUE ? 0 : 1 + static_cast<int>(GetLastError() % 200));
    int nStatus = -1;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    EXPECT_EQ(nStatus, 0) << "the child did not open the port";
    EXPECT_EQ(Lock(), "");
}

// A pid that no process can have: the system's pids stay below pid_max.
long PidOfNoProcess()
{
    long nMax = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> nMax;
    return nMax > 0 ? nMax : 4194304;
}

// What one taker of a round tells the test: its pid and whether it took the lock.
struct TakerReport {
    pid_t pid;
    posix_platform::LockTake take;
};

// Takers started at once over one stale lock, round after round: exactly one takes it each
// round, and the lock file names that one until it releases it, when the file goes. No taker
// ever removes another's lock.
TEST_F(PortLockTest, OneTakerOfAStaleLock)
{
    const int ROUNDS = 300;
    const int TAKERS = 4;
    const std::string strStale = LockText(PidOfNoProcess());
    for (int nRound = 0; nRound < ROUNDS; ++nRound) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        WriteFile(m_strLockFile, strStale);
        int anStart[2];
        int anReports[2];
        int anRelease[2];
        ASSERT_EQ(pipe(anStart), 0);
        ASSERT_EQ(pipe(anReports), 0);
        ASSERT_EQ(pipe(anRelease), 0);
        pid_t aTakers[TAKERS];
        for (pid_t& taker : aTakers) {
            taker = fork();
            ASSERT_GE(taker, 0);
            if (taker != 0)
                continue;
            close(anStart[1]);
            close(anRelease[1]);
            char ch;
            // All wait until the start pipe closes, then take at once.
            if (read(anStart[0], &ch, 1) != 0)
                _exit(2);
            posix_platform::SLockFile lock;
            TakerReport report{getpid(), posix_platform::TakeLockFile(m_pty.SlavePath(), &lock)};
            // As an open does once it has found the device free.
            if (report.take == posix_platform::LockTake::Stale)
                report.take = posix_platform::CompleteTakeOver(lock) ? posix_platform::LockTake::Taken
                                                                      : posix_platform::LockTake::Held;
            if (write(anReports[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report))
                _exit(2);
            // A winner keeps the lock until the test has looked; every taker then releases what it took.
            if (report.take == posix_platform::LockTake::Taken && read(anRelease[0], &ch, 1) != 0)
                _exit(2);
            posix_platform::ReleaseLockFile(lock);
            _exit(0);
        }
        close(anStart[0]);
        close(anStart[1]);
        close(anRelease[0]);
        close(anReports[1]);
        std::vector<pid_t> winners;
        TakerReport report;
        for (int i = 0; i < TAKERS; ++i) {
            ASSERT_EQ(read(anReports[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
            if (report.take == posix_platform::LockTake::Taken)
                winners.push_back(report.pid);
            else
                EXPECT_EQ(report.take, posix_platform::LockTake::Held);
        }
        close(anReports[0]);
        // Every loser has ended or ends without touching the file: the winner's name stays.
        EXPECT_EQ(winners.size(), 1u);
        if (winners.size() == 1u) {
            EXPECT_EQ(Lock(), LockText(winners.front()));
        }
        for (pid_t taker : aTakers) {
            if (std::find(winners.begin(), winners.end(), taker) == winners.end())
                waitpid(taker, nullptr, 0);
        }
        if (winners.size() == 1u) {
            EXPECT_EQ(Lock(), LockText(winners.front())) << "a loser's release removed the winner's lock";
        }
        close(anRelease[1]);
        for (pid_t winner : winners)
            waitpid(winner, nullptr, 0);
        EXPECT_EQ(Lock(), "") << "the winner's release left its lock";
        if (HasFailure())
            break;
    }
}

// A lock whose process this system cannot see, as from another pid namespace that shares the lock
// directory, looks stale; while its holder has the device under flock (or TIOCEXCL), the open is
// refused and the lock stays as it was. Once the device is free, it is taken over.
TEST_F(PortLockTest, StaleLookingLockOfAHeldDeviceStays)
{
    WriteFile(m_strLockFile, LockText(PidOfNoProcess()));
    const std::string strLeft = EntryOf(m_strLockFile);
    int nHolder = open(m_pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(flock(nHolder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenDevice(m_pty.SlavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(EntryOf(m_strLockFile), strLeft);
    EXPECT_EQ(Lock(), LockText(PidOfNoProcess())) << "the holder's lock was replaced";
    close(nHolder);

    HANDLE h = OpenDevice(m_pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lock(), LockText(getpid()));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Lock(), "");
}

// Another user may make, before us, a file under the name that our lock would be written under
// first, were that name ours to guess: the lock is still taken, and the stranger's file stays.
TEST_F(PortLockTest, NamesThatOthersMadeFirstTakeNothingAway)
{
    const std::string strGuessed = m_strLockFile + "." + std::to_string(getpid());
    ASSERT_EQ(mkfifo(strGuessed.c_str(), 0644), 0);
    HANDLE h = OpenDevice(m_pty.SlavePath());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lock(), LockText(getpid()));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Lock(), "");
    struct stat status;
    EXPECT_TRUE(lstat(strGuessed.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
    std::remove(strGuessed.c_str());
}

// A release removes the lock file only while it is the one this process made: another program's
// lock in its place stays, also one that names this process.
TEST_F(PortLockTest, ReleaseLeavesALockThatIsNotItsOwn)
{
    for (const std::string& strInPlace : {LockText(getpid()), LockText(1)}) {
        SCOPED_TRACE(strInPlace);
        posix_platform::SLockFile lock;
        ASSERT_EQ(posix_platform::TakeLockFile(m_pty.SlavePath(), &lock), posix_platform::LockTake::Taken);
        // Made before ours goes, so that it cannot get the number of our file's inode.
        WriteFile(m_strLockFile + ".other", strInPlace);
        ASSERT_EQ(rename((m_strLockFile + ".other").c_str(), m_strLockFile.c_str()), 0);
        posix_platform::ReleaseLockFile(lock);
        EXPECT_EQ(Lock(), strInPlace);
        EXPECT_TRUE(lock.strPath.empty());
        std::remove(m_strLockFile.c_str());
    }
}

}  // namespace
