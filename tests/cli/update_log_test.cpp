// update_log_test.cpp: the log file keeps what was there, takes whole lines each on a line of its own, and says why it cannot be opened or written.
#include "update_log.h"

#include "log_lock_wait.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs CUpdateLog against real files and devices and compares the file's bytes, or the error text,
// with what is expected. The fixture gives each test a scratch folder with a path in it where no
// file exists yet. CutLine builds on it: it leaves an unfinished line in the file, in some cases
// through a child process under a file size limit, and then appends a normal record. The remaining
// tests open paths that refuse to open, refuse the write or keep nothing.
class UpdateLogFile : public testing::Test {
protected:
    void SetUp() override
    {
        char szDir[] = "/tmp/pelmora-log-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_strDir = szDir;
        m_strPath = m_strDir + "/updates.jsonl";
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty folder.
        std::remove(m_strPath.c_str());
        rmdir(m_strDir.c_str());
    }
    // Reads through a stream of its own while the tests still hold the log open, so it sees a
    // record only if Append has handed it to the system before returning.
    std::string Contents() const
    {
        std::ifstream file(m_strPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_strDir;
    std::string m_strPath;
};

TEST_F(UpdateLogFile, AppendsAfterWhatWasThere)
{
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // log opens it.
    std::ofstream(m_strPath) << "{\"earlier\":1}\n";
    std::string strError;
    {
        CUpdateLog log;
        ASSERT_TRUE(log.Open(m_strPath, &strError)) << strError;
        ASSERT_TRUE(log.Append("{\"n\":1}\n", &strError)) << strError;
        ASSERT_TRUE(log.Append("{\"n\":2}\n", &strError)) << strError;
    }
    // The first log is closed by now. A second Open must add to the file rather than empty it, and
    // the earlier line must survive both.
    CUpdateLog again;
    ASSERT_TRUE(again.Open(m_strPath, &strError)) << strError;
    ASSERT_TRUE(again.Append("{\"n\":3}\n", &strError)) << strError;
    EXPECT_EQ(Contents(), "{\"earlier\":1}\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
}

// What the file holds before the next record, and the limit on the file's size (0: none) under
// which another process appends a longer record before it.
struct SCutLineCase {
    const char* pszName;
    const char* pszBefore;
    long nSizeLimit;
    const char* pszAfter;  // the file after the next record
};

// A fragment left by someone else is kept and closed with a line end, so the next record is not
// glued to it. A record of the log's own that was cut leaves nothing behind: with 8 bytes in the
// file and a limit of 20, 12 more bytes fit, yet the expected text shows none of them.
const SCutLineCase CUT_LINE_CASES[] = {
    {"AnotherWritersFragment", "{\"n\":0}\n{\"time\":\"2026-12-24T14:", 0,
     "{\"n\":0}\n{\"time\":\"2026-12-24T14:\n{\"n\":1}\n"},
    {"OwnLineCutBySizeLimit", "{\"n\":0}\n", 20, "{\"n\":0}\n{\"n\":1}\n"},
    {"CutBySizeLimitAfterAFragment", "{\"time\":", 20, "{\"time\":\n{\"n\":1}\n"},
    {"WholeLines", "{\"n\":0}\n", 0, "{\"n\":0}\n{\"n\":1}\n"},
};

// Takes its parameter through WithParamInterface because UpdateLogFile is a testing::Test already,
// and TestWithParam would bring in that base a second time.
class CutLine : public UpdateLogFile, public testing::WithParamInterface<SCutLineCase> {
protected:
    // In a child, so that the limit stays there: appends a record longer than the limit allows,
    // and exits 0 when that append failed for the file's size.
    void AppendBeyondTheLimit(long nSizeLimit)
    {
        pid_t nChild = fork();
        ASSERT_GE(nChild, 0);
        if (nChild == 0) {
            // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is
            // ignored, the write fails with EFBIG instead, and Append can report it.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(nSizeLimit), static_cast<rlim_t>(nSizeLimit)};
            CUpdateLog log;
            std::string strError;
            // The conditions run from left to right and stop at the first that fails, so the limit
            // is in place before the log opens. The record has over 100 bytes and cannot fit under
            // 20.
            bool bRefused = setrlimit(RLIMIT_FSIZE, &limit) == 0 && log.Open(m_strPath, &strError) &&
                            !log.Append("{\"n\":\"" + std::string(100, 'x') + "\"}\n", &strError) &&
                            strError == "File too large";
            // _exit leaves at once, without flushing the output buffers copied from the parent or
            // running its exit handlers. Returning instead would let the child go on with the test
            // run.
            _exit(bRefused ? 0 : 1);
        }
        int nStatus = 0;
        // Waiting also sets the order: the child's cut append is over before the test opens the
        // log itself.
        ASSERT_EQ(waitpid(nChild, &nStatus, 0), nChild);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "the append was not cut by the size limit";
    }
};

TEST_P(CutLine, NextRecordStartsALineOfItsOwn)
{
    std::ofstream(m_strPath, std::ios::binary) << GetParam().pszBefore;
    if (GetParam().nSizeLimit > 0)
        AppendBeyondTheLimit(GetParam().nSizeLimit);
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open(m_strPath, &strError)) << strError;
    ASSERT_TRUE(log.Append("{\"n\":1}\n", &strError)) << strError;
    EXPECT_EQ(Contents(), GetParam().pszAfter);
}

INSTANTIATE_TEST_SUITE_P(Files, CutLine, testing::ValuesIn(CUT_LINE_CASES),
                         [](const testing::TestParamInfo<SCutLineCase>& caseInfo) { return caseInfo.param.pszName; });

// Another program holds the log's lock and never lets go. The record waits, on the virtual
// clock, until the run ends or for the bounded time, and is not written; a lock let go before
// the record comes costs no wait.
struct SHeldLockCase {
    const char* pszName;
    bool bRunEnds;
    const char* pszReason;
    vplat::Time waited;  // on the virtual clock, to the step
};

const SHeldLockCase HELD_LOCK_CASES[] = {
    {"GivesUpAfterTheBoundedTime", false, "another program has held its lock for 10 s", LOG_LOCK_LIMIT_MS},
    {"GivesUpAsTheRunEnds", true, "another program still held its lock as the run ended", 0},
};

class HeldLock : public UpdateLogFile, public testing::WithParamInterface<SHeldLockCase> {};

TEST_P(HeldLock, RecordIsNotWrittenAndSaysWhy)
{
    vplat::Reset();
    std::ofstream(m_strPath) << "{\"n\":0}\n";
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open(m_strPath, &strError)) << strError;
    const int nHolder = open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nHolder, 0);
    ASSERT_EQ(flock(nHolder, LOCK_EX), 0);
    const bool bRunEnds = GetParam().bRunEnds;
    EXPECT_FALSE(log.Append("{\"n\":1}\n", &strError, [bRunEnds] { return bRunEnds; }));
    EXPECT_EQ(strError, GetParam().pszReason);
    EXPECT_GE(vplat::Now(), GetParam().waited);
    EXPECT_LE(vplat::Now(), GetParam().waited + LOG_LOCK_STEP_MS + vplat::TICK_STEP_MS);
    EXPECT_EQ(Contents(), "{\"n\":0}\n");

    close(nHolder);
    const vplat::Time released = vplat::Now();
    EXPECT_TRUE(log.Append("{\"n\":1}\n", &strError, [bRunEnds] { return bRunEnds; })) << strError;
    EXPECT_EQ(vplat::Now(), released);
    EXPECT_EQ(Contents(), "{\"n\":0}\n{\"n\":1}\n");
}

INSTANTIATE_TEST_SUITE_P(Log, HeldLock, testing::ValuesIn(HELD_LOCK_CASES),
                         [](const testing::TestParamInfo<SHeldLockCase>& caseInfo) { return caseInfo.param.pszName; });

struct SBadLogCase {
    const char* pszName;
    const char* pszPath;
    const char* pszReason;
};

class UnusableLog : public testing::TestWithParam<SBadLogCase> {};

TEST_P(UnusableLog, CannotBeOpenedAndSaysWhy)
{
    CUpdateLog log;
    std::string strError;
    EXPECT_FALSE(log.Open(GetParam().pszPath, &strError));
    EXPECT_EQ(strError, GetParam().pszReason);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnusableLog,
                         testing::Values(SBadLogCase{"Directory", "/tmp", "Is a directory"},
                                         SBadLogCase{"MissingDirectory", "/nonexistent-pelmora/updates.jsonl",
                                                     "No such file or directory"}),
                         [](const testing::TestParamInfo<SBadLogCase>& caseInfo) { return caseInfo.param.pszName; });

// /dev/full opens like a normal file and refuses each write with ENOSPC. The error must therefore
// come from Append itself, which it could not if the record stayed in a buffer until the log
// closes.
TEST(UpdateLog, AFullDiskFailsTheAppend)
{
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open("/dev/full", &strError)) << strError;
    EXPECT_FALSE(log.Append("{\"n\":1}\n", &strError));
    EXPECT_EQ(strError, "No space left on device");
}

// fsync and ftruncate fail on a character device such as this one, and there is no last line to
// read back. None of that may count as a failed append.
TEST(UpdateLog, ADeviceWithoutDiskTakesTheLine)
{
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open("/dev/null", &strError)) << strError;
    EXPECT_TRUE(log.Append("{\"n\":1}\n", &strError)) << strError;
}

}  // namespace
