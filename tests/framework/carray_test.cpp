// carray_test.cpp: CArray as the port list uses it.
#include "carray.h"
#include "cstring.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Checks CArray by index: removal closes the gap and keeps the order, and indexes outside the
// elements throw.
TEST(CArray, RemoveAtKeepsTheOrderOfTheRest)
{
    CArray<CString> a;
    for (const char* s : {"COM1", "COM2", "COM3", "COM4"})
        a.Add(s);
    a.RemoveAt(1);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0], "COM1");
    EXPECT_EQ(a[1], "COM3");
    EXPECT_EQ(a[2], "COM4");
    // Index 2 is now the last element, so nothing has to move up behind it.
    a.RemoveAt(2);
    EXPECT_EQ(a.GetCount(), 2);
    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(CArray, IndexesOutsideTheArrayAreRefused)
{
    CArray<int> a;
    EXPECT_EQ(a.Add(7), 0);
    // With one element stored, 1 is the first index past the end.
    EXPECT_THROW(a.GetAt(1), std::out_of_range);
    EXPECT_THROW(a.GetAt(-1), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(1), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(-1), std::out_of_range);
    a.SetAt(0, 9);
    EXPECT_EQ(a.GetAt(0), 9);
}

}  // namespace
