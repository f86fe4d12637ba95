// cstring_test.cpp: CString as the program uses it.
#include "cstring.h"

#include <gtest/gtest.h>

namespace {

// Checks CString's results for copying, searching, slicing, formatting and upper-casing, with many
// cases at the edges: positions outside the text, empty arguments and an embedded NUL.
TEST(CString, CopiesShareUntilOneChanges)
{
    CString a("ZR614 ver 3.10");
    CString b = a;
    b.MakeUpper();
    EXPECT_EQ(a, "ZR614 ver 3.10");
    EXPECT_EQ(b, "ZR614 VER 3.10");
    // Appending a string to itself must read the old 14 characters correctly even if the buffer is
    // replaced on the way.
    a += a;
    EXPECT_EQ(a, "ZR614 ver 3.10ZR614 ver 3.10");
}

TEST(CString, FindsFromAPosition)
{
    CString s("XBOOT BOOT");
    struct {
        const char* sub;
        int start;
        int index;
    } const cases[] = {
        {"BOOT", 0, 1}, {"BOOT", 2, 6}, {"BOOT", 7, -1}, {"", 3, 3}, {"X", -1, -1}, {"T", 10, -1}, {"T", 11, -1},
    };
    // BOOT stands at 1 and 6 in these 10 characters: a search from 2 skips the first, and one from
    // 7 starts too late for the second. An empty text is found where the search starts.
    for (const auto& c : cases)
        EXPECT_EQ(s.Find(c.sub, c.start), c.index) << c.sub << " from " << c.start;
    EXPECT_EQ(s.Find(' '), 5);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

TEST(CString, LeftAndMidStayInsideTheString)
{
    CString s("USB Serial Port (COM3)");
    EXPECT_EQ(s.Left(15), "USB Serial Port");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Mid(17), "COM3)");
    EXPECT_EQ(s.Mid(17, 3), "COM");
    EXPECT_EQ(s.Mid(40), "");
    EXPECT_EQ(s.Mid(-5, 3), "USB");
    EXPECT_EQ(s.Mid(20, 10), "3)");
}

TEST(CString, FormatsAndConcatenates)
{
    CString s;
    s.Format("Data send = %d. Frames sent = %d", 2760, 10);
    EXPECT_EQ(s, "Data send = 2760. Frames sent = 10");
    s.Format("(err=%lx)", 0xABCDEFUL);
    EXPECT_EQ(s, "(err=abcdef)");
    s.Format("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(s.GetLength(), 5000);
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(CString("a") + "b" + CString("c") + 'd', "abcd");
    EXPECT_EQ("x" + CString("y"), "xy");
}

TEST(CString, NulEndsTheText)
{
    const char bytes[] = {'A', 'B', '\0', 'C'};
    CString s(bytes);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s[1], 'B');
    // Index 2 equals the length and -1 lies before the text; both read as NUL instead of failing.
    EXPECT_EQ(s[2], '\0');
    EXPECT_EQ(s[-1], '\0');
}

TEST(CString, MakeUpperTouchesOnlyAsciiLetters)
{
    CString s("zr614 usb uart (com12) \xe9");
    s.MakeUpper();
    EXPECT_EQ(s, "ZR614 USB UART (COM12) \xe9");
}

}  // namespace
