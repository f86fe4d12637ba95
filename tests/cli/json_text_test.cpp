// json_text_test.cpp: JSON strings stay valid whatever bytes they carry; objects keep their fields in order.
#include "json_text.h"

#include <gtest/gtest.h>

namespace {

// strBytes is a std::string rather than a char pointer, so a case can carry a zero byte; strJson
// is the complete literal, its outer quotes included.
struct SEscapeCase {
    const char* pszName;
    std::string strBytes;
    std::string strJson;
};

class JsonStringOf : public testing::TestWithParam<SEscapeCase> {};

TEST_P(JsonStringOf, IsEscapedAsReadersExpect)
{
    EXPECT_EQ(JsonString(GetParam().strBytes), GetParam().strJson);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringOf,
    testing::Values(
        SEscapeCase{"Plain", "ZR614 VER 3.00", "\"ZR614 VER 3.00\""},
        SEscapeCase{"Empty", "", "\"\""},
        SEscapeCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        SEscapeCase{"LineEnds", "Firmware update failed.\r\nZR614 is not responding.",
                    "\"Firmware update failed.\\r\\nZR614 is not responding.\""},
        SEscapeCase{"ControlBytes", std::string("\x00\x01\x1b[2J\x7f\t", 8), "\"\\u0000\\u0001\\u001b[2J\\u007f\\t\""},
        SEscapeCase{"ValidUtf8PassesAsItIs", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x94\xa7",
                    "\"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x94\xa7\""},
        SEscapeCase{"LoneHighBytes", "\xff\xfe\x80", "\"\\u00ff\\u00fe\\u0080\""},
        SEscapeCase{"TruncatedSequenceAtTheEnd", "ab\xe2\x82", "\"ab\\u00e2\\u0082\""},
        SEscapeCase{"SequenceCutByAnAsciiByte", "\xc3" "A", "\"\\u00c3A\""},
        SEscapeCase{"OverlongSlash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
        SEscapeCase{"OverlongThreeBytes", "\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},
        SEscapeCase{"Surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        SEscapeCase{"AboveUnicode", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}),
    [](const testing::TestParamInfo<SEscapeCase>& caseInfo) { return caseInfo.param.pszName; });

TEST(JsonObject, KeepsTheFieldsInOrderWithTheirKinds)
{
    CJsonObject object;
    // Json takes text that is JSON already and puts it in unquoted, so the inner object has to be
    // closed before it is handed over; Text would have quoted it.
    object.Text("port", "/dev/ttyACM0")
        .Number("frames", 307)
        .Boolean("usb", true)
        .Null("branch")
        .Json("usb_id", CJsonObject().Text("vendor_id", "1d6b").Close());
    EXPECT_EQ(object.Close(), "{\"port\":\"/dev/ttyACM0\",\"frames\":307,\"usb\":true,\"branch\":null,"
                              "\"usb_id\":{\"vendor_id\":\"1d6b\"}}");
    EXPECT_EQ(CJsonObject().Close(), "{}");
}

}  // namespace
