// port_lock_test.cpp: the UUCP lock file of a port on a pseudo-terminal: a live holder's lock keeps
// the open from the device, a dead one's is taken, and every close and failure removes ours.
#include "pty_pair.h"
#include "serial_port.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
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

struct LockCase {
    const char* name;
    long (*holder)();   // the process that the lock file left beforehand names; nullptr: no lock file
    bool bOpens;
};

const LockCase LOCK_CASES[] = {
    // init lives as long as the system does.
    {"LiveHolder", [] { return 1L; }, false},
    {"HolderThatEnded", [] { return static_cast<long>(EndedProcess()); }, true},
    {"NoLock", nullptr, true},
};

void PrintTo(const LockCase& c, std::ostream* pOut)
{
    *pOut << c.name;
}

class PortLockCaseTest : public PortLockTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(PortLockCaseTest, LockDecidesBeforeTheDeviceIsOpened)
{
    const LockCase& c = GetParam();
    const std::string strLeft = c.holder ? LockText(c.holder()) : std::string();
    if (c.holder)
        LeaveLock(std::strtol(strLeft.c_str(), nullptr, 10));
    OpensSeen();

    HANDLE h = OpenDevice(m_pty.SlavePath());
    if (!c.bOpens) {
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(OpensSeen(), 0) << "the refused open reached the device";
        EXPECT_EQ(Lock(), strLeft) << "the holder's lock was touched";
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

}  // namespace
