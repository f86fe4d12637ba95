// update_record_test.cpp: the JSON line of an update attempt and its UTC time.
#include "update_record.h"

#include <gtest/gtest.h>

namespace {

// One UTC time in milliseconds since 1970-01-01T00:00Z, with the text that FormatUtcTime must give
// for it.
struct STimeCase {
    uint64_t ullUtcMs;
    const char* pszText;
};

class UtcTime : public testing::TestWithParam<STimeCase> {};

TEST_P(UtcTime, IsIso8601WithMilliseconds)
{
    EXPECT_EQ(FormatUtcTime(GetParam().ullUtcMs), GetParam().pszText);
}

// The leap-year rule for centuries is tested on both sides: 2000 has a 29 February, 2100 has none,
// so 999 ms after 2100-02-28T23:59:59.001Z it is 1 March. The .001 also needs its leading zeros.
INSTANTIATE_TEST_SUITE_P(Dates, UtcTime,
                         testing::Values(STimeCase{0, "1970-01-01T00:00:00.000Z"},
                                         STimeCase{951782400000ULL, "2000-02-29T00:00:00.000Z"},
                                         STimeCase{951868799999ULL, "2000-02-29T23:59:59.999Z"},
                                         STimeCase{4107542399001ULL, "2100-02-28T23:59:59.001Z"},
                                         STimeCase{4107542400000ULL, "2100-03-01T00:00:00.000Z"},
                                         STimeCase{1798104488123ULL, "2026-12-24T09:28:08.123Z"}));

// Baseline for the record tests: each takes a fresh copy and may change single fields, so a value
// changed here must change in their expected texts too.
SUpdateRecord UpdatedRecord()
{
    SUpdateRecord record;
    record.m_ullUtcMs = 1798104488123ULL;
    record.m_strHost = "bench-3";
    record.m_strProgramVersion = "1.0";
    record.m_strFirmwareVersion = "3.01";
    // A SHA-256 digest is 32 bytes, hence 64 hex digits.
    record.m_strImageSha256 = std::string(64, 'a');
    record.m_strPort = "/dev/ttyACM0";
    record.m_strVendorId = "1d6b";
    record.m_strProductId = "0614";
    record.m_strSerialNumber = "ZR-0042";
    record.m_strUsbLocation = "1-2.3";
    record.m_strWakeUpReply = "ZR614 VER 3.00";
    record.m_bVersionKnown = true;
    record.m_strVersionBefore = "3.00";
    record.m_strBranch = "application";
    record.m_outcome = Outcome::Updated;
    record.m_strMessage = "ZR614 firmware updated to version 3.01";
    record.m_lBytesSent = 46524;
    record.m_lFramesSent = 307;
    record.m_lRetries = 2;
    record.m_ulDurationMs = 7012;
    return record;
}

TEST(UpdateRecord, HoldsEveryFieldOnOneLine)
{
    // Comparing the whole line also pins the order of the keys, the unquoted numbers and the
    // single newline at the end, which RecordsOnceThere in fleet_test.cpp counts as one record.
    EXPECT_EQ(FormatUpdateRecord(UpdatedRecord()),
              "{\"time\":\"2026-12-24T09:28:08.123Z\",\"host\":\"bench-3\",\"program\":\"pelmora-cli 1.0\","
              "\"firmware\":\"3.01\",\"image_sha256\":\"" + std::string(64, 'a') + "\",\"port\":\"/dev/ttyACM0\","
              "\"usb\":{\"vendor_id\":\"1d6b\",\"product_id\":\"0614\",\"serial_number\":\"ZR-0042\","
              "\"location\":\"1-2.3\"},\"wake_up_reply\":\"ZR614 VER 3.00\",\"version_before\":\"3.00\","
              "\"branch\":\"application\",\"result\":\"updated\","
              "\"message\":\"ZR614 firmware updated to version 3.01\",\"bytes_sent\":46524,\"frames_sent\":307,"
              "\"retries\":2,\"duration_ms\":7012}\n");
}

TEST(UpdateRecord, LeavesOutWhatIsUnknown)
{
    SUpdateRecord record = UpdatedRecord();
    record.m_strVendorId.clear();
    record.m_strProductId.clear();
    record.m_strUsbLocation.clear();
    record.m_strWakeUpReply.clear();
    // The version text stays "3.00" here, so the null expected below must come from this flag and
    // not from an empty string.
    record.m_bVersionKnown = false;
    record.m_strBranch.clear();
    record.m_outcome = Outcome::Failed;
    record.m_strMessage = "ZR614 did not respond. Make sure unit is turned on";
    std::string strLine = FormatUpdateRecord(record);
    // An empty USB field loses its key, whereas an empty wake-up reply stays as "" and an empty
    // branch becomes null.
    EXPECT_NE(strLine.find("\"usb\":{\"serial_number\":\"ZR-0042\"},"), std::string::npos) << strLine;
    EXPECT_NE(strLine.find("\"wake_up_reply\":\"\",\"version_before\":null,\"branch\":null,\"result\":\"failed\""),
              std::string::npos)
        << strLine;
    // This was the last USB field left; with all four empty the whole "usb" object goes, rather
    // than staying as {}.
    record.m_strSerialNumber.clear();
    EXPECT_EQ(FormatUpdateRecord(record).find("\"usb\""), std::string::npos);
}

TEST(UpdateRecord, AHostileReplyStaysInsideItsString)
{
    SUpdateRecord record = UpdatedRecord();
    // The length is given because the text holds a NUL, at which a plain C string would end: 20
    // characters up to "updated", then the bytes 00, ff and the newline make 23. Unescaped, the
    // leading quote would end the string and add a second "result" key.
    record.m_strWakeUpReply = std::string("\"},\"result\":\"updated\x00\xff\n", 23);
    std::string strLine = FormatUpdateRecord(record);
    EXPECT_NE(strLine.find("\"wake_up_reply\":\"\\\"},\\\"result\\\":\\\"updated\\u0000\\u00ff\\n\","),
              std::string::npos)
        << strLine;
    // The first newline must be the last character, so the one in the reply cannot split the
    // record in two.
    EXPECT_EQ(strLine.find('\n'), strLine.size() - 1);
}

}  // namespace
