// same_file_test.cpp: two paths reach one file by device and inode, or, for a file still to be made, by the path its links and folder resolve to.
#include "same_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// In a scratch folder: file (a file), other (another file), hard (a hard link to file), soft (a
// symbolic link to file), dangling (a link to new, which is not there), sub/ (a folder) and
// alias (a link to sub).
class SameFileTree : public testing::Test {
protected:
    void SetUp() override
    {
        char szDir[] = "/tmp/pelmora-samefile-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_root = szDir;
        std::ofstream(m_root / "file") << "x\n";
        std::ofstream(m_root / "other") << "x\n";
        fs::create_hard_link(m_root / "file", m_root / "hard");
        fs::create_symlink("file", m_root / "soft");
        fs::create_symlink("new", m_root / "dangling");
        fs::create_directory(m_root / "sub");
        fs::create_directory_symlink("sub", m_root / "alias");
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string At(const char* pszName) const { return (m_root / pszName).string(); }

    fs::path m_root;
};

struct SPathPair {
    const char* pszFirst;
    const char* pszSecond;
    bool bSame;
};

TEST_F(SameFileTree, TellsOneFileFromTwo)
{
    const SPathPair PAIRS[] = {
        {"file", "file", true},
        {"file", "hard", true},
        {"file", "soft", true},
        {"sub/../file", "file", true},
        {"file", "other", false},
        {"file", "new", false},
        // Files still to be made.
        {"dangling", "new", true},
        {"alias/t.txt", "sub/t.txt", true},
        {"alias/../new", "new", true},
        {"new", "newer", false},
        {"missing/t.txt", "missing/t.txt", true},
        {"missing/t.txt", "missing/u.txt", false},
    };
    for (const SPathPair& pair : PAIRS) {
        SCOPED_TRACE(std::string(pair.pszFirst) + " and " + pair.pszSecond);
        EXPECT_EQ(SameFile(At(pair.pszFirst), At(pair.pszSecond)), pair.bSame);
        EXPECT_EQ(SameFile(At(pair.pszSecond), At(pair.pszFirst)), pair.bSame);
    }
}

}  // namespace
