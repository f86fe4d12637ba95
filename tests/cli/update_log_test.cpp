// update_log_test.cpp: the log file keeps what was there, takes whole lines, and says why it cannot be opened or written.
#include "update_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        std::remove(m_strPath.c_str());
        rmdir(m_strDir.c_str());
    }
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
    std::ofstream(m_strPath) << "{\"earlier\":1}\n";
    std::string strError;
    {
        CUpdateLog log;
        ASSERT_TRUE(log.Open(m_strPath, &strError)) << strError;
        ASSERT_TRUE(log.Append("{\"n\":1}\n", &strError)) << strError;
        ASSERT_TRUE(log.Append("{\"n\":2}\n", &strError)) << strError;
    }
    CUpdateLog again;
    ASSERT_TRUE(again.Open(m_strPath, &strError)) << strError;
    ASSERT_TRUE(again.Append("{\"n\":3}\n", &strError)) << strError;
    EXPECT_EQ(Contents(), "{\"earlier\":1}\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
}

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

TEST(UpdateLog, AFullDiskFailsTheAppend)
{
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open("/dev/full", &strError)) << strError;
    EXPECT_FALSE(log.Append("{\"n\":1}\n", &strError));
    EXPECT_EQ(strError, "No space left on device");
}

TEST(UpdateLog, ADeviceWithoutDiskTakesTheLine)
{
    CUpdateLog log;
    std::string strError;
    ASSERT_TRUE(log.Open("/dev/null", &strError)) << strError;
    EXPECT_TRUE(log.Append("{\"n\":1}\n", &strError)) << strError;
}

}  // namespace
