// posix_calls_test.cpp: the POSIX Windows calls directly: error codes and the system's reason,
// refused handles, descriptors released on failure, the carried resource, the clock.
#include "firmware_text.h"
#include "last_error_text.h"
#include "pty_pair.h"
#include "serial_port.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the Windows-style calls one layer below CSerialPort, mostly by giving them bad input and
// comparing the return value, the GetLastError code and, for opens, the system's own error text.
// OpenDevice opens a path with one fixed set of arguments, and TempFile supplies a path that is no
// terminal. Error state is read straight after the call under test, since a later call may
// overwrite it. Tests that need a working line open the slave path of a PtyPair that stays alive
// meanwhile.
HANDLE OpenDevice(const char* pszPath)
{
    return CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A plain file that the test may delete again.
class TempFile {
public:
    TempFile()
    {
        // mkstemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char achPath[] = "/tmp/pelmora-serial-test-XXXXXX";
        int nFd = mkstemp(achPath);
        // If mkstemp fails, m_strPath stays empty, which is how the destructor knows that there is
        // nothing to delete.
        if (nFd >= 0) {
            close(nFd);
            m_strPath = achPath;
        }
    }
    ~TempFile()
    {
        if (!m_strPath.empty())
            unlink(m_strPath.c_str());
    }
    const char* Path() const { return m_strPath.c_str(); }

private:
    std::string m_strPath;
};

struct OpenFailureCase {
    const char* pszName;
    const char* pszPath;  // nullptr: a plain file
    DWORD dwError;
    int nErrno;
};

// The case's name, so that test listings stay readable and the same from one build to the next.
void PrintTo(const OpenFailureCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

class CreateFileFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(CreateFileFailureTest, GivesTheWindowsCodeAndTheSystemReason)
{
    const OpenFailureCase& c = GetParam();
    TempFile file;
    EXPECT_EQ(OpenDevice(c.pszPath != nullptr ? c.pszPath : file.Path()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.dwError);
    EXPECT_STREQ(LastSystemErrorText(), std::strerror(c.nErrno));
    EXPECT_FALSE(LastFailureWasPermission());
}

const OpenFailureCase OPEN_FAILURE_CASES[] = {
    {"MissingDevice", "/dev/pelmora-no-such-port", ERROR_FILE_NOT_FOUND, ENOENT},
    {"MissingDirectory", "/pelmora-no-such-dir/ttyS0", ERROR_FILE_NOT_FOUND, ENOENT},
    {"DeviceThatIsNoTerminal", "/dev/null", ERROR_NOT_SUPPORTED, ENOTTY},
    {"PlainFile", nullptr, ERROR_NOT_SUPPORTED, ENOTTY},
};

INSTANTIATE_TEST_SUITE_P(Cases, CreateFileFailureTest, ::testing::ValuesIn(OPEN_FAILURE_CASES),
                         [](const ::testing::TestParamInfo<OpenFailureCase>& caseInfo) { return caseInfo.param.pszName; });

TEST(CreateFileFailure, RefusedPermissionIsToldApart)
{
    TempFile file;
    // Mode 0 takes every permission away, the owner's too, so an ordinary user is refused as well.
    ASSERT_EQ(chmod(file.Path(), 0), 0);
    // Root may open anything, so the child gives up root first.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t NOBODY = 65534;
        // The group goes first: once the process has given up root it may no longer change its
        // group.
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(2);
        // A failed expectation in the child would not reach the parent's test result, so the child
        // folds its checks into its exit status: 0 for the right refusal, 1 for anything else, 2
        // if it could not drop root.
        bool bRefused = OpenDevice(file.Path()) == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED &&
                        LastFailureWasPermission() && std::strcmp(LastSystemErrorText(), std::strerror(EACCES)) == 0;
        // _exit runs no destructors or exit handlers, so the child does not delete the parent's
        // temporary file or flush copied output.
        _exit(bRefused ? 0 : 1);
    }
    int nStatus = 0;
    ASSERT_EQ(waitpid(child, &nStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(nStatus));
    if (WEXITSTATUS(nStatus) == 2)
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << "not reported as ERROR_ACCESS_DENIED with EACCES";
}

TEST(PosixHandles, CallsRefuseHandlesThatAreNotOpenPorts)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Create());
    HANDLE hClosed = OpenDevice(pty.SlavePath().c_str());
    ASSERT_NE(hClosed, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(hClosed));
    int nNotOurs = 0;

    // Four kinds of bad handle: the failure value, null, one that was valid until it was closed,
    // and the address of something that never was a port.
    for (HANDLE h : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), hClosed, static_cast<HANDLE>(&nNotOurs)}) {
        DCB dcb = {};
        COMMTIMEOUTS timeouts = {};
        char achBuf[4] = {};
        // 99 is a marker: the later check for 0 shows that the call itself cleared the count.
        DWORD dwCount = 99;
        // The code is reset before each call, or the ERROR_INVALID_HANDLE of the call before would
        // satisfy the next check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetupComm(h, 1024, 1024));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetCommState(h, &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetCommTimeouts(h, &timeouts));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ReadFile(h, achBuf, 4, &dwCount, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(dwCount, 0u);
        dwCount = 99;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(WriteFile(h, achBuf, 4, &dwCount, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(dwCount, 0u);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    CSerialPort closedPort;
    EXPECT_EQ(closedPort.SetTimeouts(1), 0);
}

// The count includes the descriptor that opendir itself uses, so only the difference between two
// counts means anything; -1 says the directory could not be read.
int OpenDescriptors()
{
    int nCount = 0;
    DIR* pDir = opendir("/dev/fd");
    if (pDir == nullptr)
        return -1;
    while (dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] != '.')
            ++nCount;
    }
    closedir(pDir);
    return nCount;
}

TEST(PosixHandles, FailedOpensLeaveNoDescriptorBehind)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Create());
    TempFile file;
    CSerialPort holder;
    // The holder keeps this pty in use, so that the plain open of the same path in the loop has to
    // fail.
    ASSERT_EQ(holder.Open(pty.SlavePath().c_str(), 921600, 2000), 1);

    // A second pty that nobody holds, so that the open at rate 0 fails for its rate and not
    // because the port is taken.
    PtyPair freePty;
    ASSERT_TRUE(freePty.Create());
    int nBefore = OpenDescriptors();
    // Also rules out -1, which would compare equal before and after and prove nothing.
    ASSERT_GT(nBefore, 0);
    // Five failing opens a round: one leaking path would raise the count by 3, all of them by 15.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(OpenDevice("/dev/pelmora-no-such-port"), INVALID_HANDLE_VALUE);
        EXPECT_EQ(OpenDevice("/dev/null"), INVALID_HANDLE_VALUE);
        EXPECT_EQ(OpenDevice(file.Path()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(OpenDevice(pty.SlavePath().c_str()), INVALID_HANDLE_VALUE);
        CSerialPort badRate;
        EXPECT_EQ(badRate.Open(freePty.SlavePath().c_str(), 0, 2000), 0);
    }
    EXPECT_EQ(OpenDescriptors(), nBefore);
}

TEST(PosixResources, CarriedImageIsResourceFile143)
{
    HRSRC hInfo = FindResourceA(nullptr, MAKEINTRESOURCEA(143), "FILE");
    ASSERT_NE(hInfo, nullptr);
    HGLOBAL hData = LoadResource(nullptr, hInfo);
    ASSERT_NE(hData, nullptr);
    // Compares addresses, not contents: the locked resource must be the array itself and not a
    // copy.
    EXPECT_EQ(LockResource(hData), static_cast<const void*>(g_achFirmwareText));
    EXPECT_EQ(SizeofResource(nullptr, hInfo), g_nFirmwareTextSize);
    EXPECT_EQ(g_nFirmwareTextSize, 93048u);
}

TEST(PosixResources, NothingElseIsFound)
{
    // Each row departs from the pair that is found, number 143 with type "FILE", in just one of
    // its two parts.
    struct {
        LPCSTR lpName;
        LPCSTR lpType;
    } const OTHERS[] = {
        {MAKEINTRESOURCEA(142), "FILE"},
        {MAKEINTRESOURCEA(143), "RCDATA"},
        {MAKEINTRESOURCEA(143), "FILES"},
        {MAKEINTRESOURCEA(143), MAKEINTRESOURCEA(10)},  // a numbered type must not be read as text
        {MAKEINTRESOURCEA(143), nullptr},
        {"143", "FILE"},
    };
    for (const auto& other : OTHERS) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(FindResourceA(nullptr, other.lpName, other.lpType), nullptr);
        EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    }
    int nNotOurs = 0;
    EXPECT_EQ(LoadResource(nullptr, &nNotOurs), nullptr);
    EXPECT_EQ(LockResource(&nNotOurs), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, &nNotOurs), 0u);
}

TEST(PosixClock, TickCountFollowsSleepInMilliseconds)
{
    DWORD dwStart = GetTickCount();
    Sleep(50);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x22 gives 50.
    DWORD dwElapsed = GetTickCount() - dwStart;
    EXPECT_GE(dwElapsed, 50u);
    // Loose enough for a busy machine, yet a count in microseconds, about 50000, would fail.
    EXPECT_LT(dwElapsed, 1000u);
}

// A signal handler may safely write only a few kinds of object, and volatile sig_atomic_t is one
// of them.
volatile std::sig_atomic_t g_nAlarms = 0;

void CountAlarm(int)
{
    g_nAlarms = g_nAlarms + 1;
}

TEST(PosixClock, SleepLastsItsTimeThroughSignals)
{
    struct sigaction action = {};
    action.sa_handler = CountAlarm;  // no SA_RESTART: every alarm cuts nanosleep short
    struct sigaction previous;
    // The handler must be in place before the timer starts, because an unhandled SIGALRM ends the
    // process.
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // First alarm after 5000 microseconds, then one every 5000: about 20 during the 100 ms sleep.
    itimerval every5Ms = {{0, 5000}, {0, 5000}};
    itimerval stop = {};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every5Ms, nullptr), 0);

    g_nAlarms = 0;
    auto start = std::chrono::steady_clock::now();
    Sleep(100);
    long long nMs = MsSince(start);
    // The timer stops before the old handler returns, so no late alarm meets the default action.
    setitimer(ITIMER_REAL, &stop, nullptr);
    sigaction(SIGALRM, &previous, nullptr);

    // Without at least one alarm the sleep was never interrupted and the test would show nothing.
    EXPECT_GT(g_nAlarms, 0);
    // MsSince drops fractions, so even a sleep of 99.9 ms counts as 99 and fails.
    EXPECT_GE(nMs, 100);
    EXPECT_LT(nMs, 2000);
}

}  // namespace
