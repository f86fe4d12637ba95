// update_outcome_test.cpp: the summary of updates, and the transcript's file names and lines.
#include "line_trace.h"
#include "update_outcome.h"
#include "virtual_platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(CliOutcome, MessagesGoOnOneLine)
{
    EXPECT_EQ(OnOneLine("Firmware update failed.\r\nData send = 592. Frames sent = 4"),
              "Firmware update failed. Data send = 592. Frames sent = 4");
    EXPECT_EQ(OnOneLine("Warning.\r\n\r\nAre you sure?"), "Warning. Are you sure?");
    EXPECT_EQ(OnOneLine(""), "");
    EXPECT_EQ(MessageLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(CliOutcome, TableAlignsItsColumnsWhateverTheWidths)
{
    std::vector<SUpdateOutcome> outcomes(3);
    outcomes[0] = {"/dev/ttyACM0", Outcome::Updated, "ZR614 firmware updated to version 3.01", 7049};
    outcomes[1] = {"COM5", Outcome::Failed, "ZR614 did not respond.", 123456};
    outcomes[2] = {"x", Outcome::Declined, "", 0};

    EXPECT_EQ(FormatSummaryTable(outcomes),
              "port          result    time     message\n"
              "/dev/ttyACM0  updated     7.0 s  ZR614 firmware updated to version 3.01\n"
              "COM5          failed    123.4 s  ZR614 did not respond.\n"
              "x             declined    0.0 s  \n");
    EXPECT_EQ(FormatOutcomeLine(outcomes[1]), "COM5: failed in 123.4 s: ZR614 did not respond.");
    EXPECT_EQ(FormatOutcomeLine(outcomes[2]), "x: declined in 0.0 s");
}

TEST(CliTrace, EachPortGetsAFileNamedAfterIt)
{
    const struct {
        const char* path;
        const char* port;
        const char* file;
    } cases[] = {
        {"trace.txt", "/dev/ttyACM0", "trace-ttyACM0.txt"},
        {"logs/run.1/trace", "COM12", "logs/run.1/trace-COM12"},
        {"t.log", "\\\\.\\COM10", "t-COM10.log"},
        {".trace", "/dev/serial/by-id/usb-ZR614_1:0", ".trace-usb-ZR614_1_0"},
        {"a/b.c/t.txt", "/tmp/../dev1", "a/b.c/t-dev1.txt"},
        {"t.txt", "/dev/..", "t-__.txt"},
        {"t.txt", "/", "t-port.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TraceFileForPort(c.path, c.port), c.file) << c.path << " " << c.port;
}

TEST(CliTrace, WritesEveryCallAndEveryTextWithItsTime)
{
    vplat::Reset();
    const std::string strPath = ::testing::TempDir() + "pelmora-trace-test.txt";
    {
        CLineTrace trace;
        ASSERT_TRUE(trace.Open(strPath));
        Sleep(5);
        trace.Begin("/dev/ttyACM0");
        const BYTE abWake[] = {'\r', '\n'};
        trace.OnWrite(abWake, 2, 2);
        Sleep(12);
        const BYTE abReply[] = {'Z', 0x00, 0xFF};
        trace.OnRead(abReply, 4, 3);
        trace.OnRead(abReply, 1, 0);
        Sleep(123456);
        trace.Note("message", "Firmware update failed.\r\nData send = 592.");
    }
    std::ifstream in(strPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "pelmora-cli transcript: update on /dev/ttyACM0\n"
              "       0 ms  write   2/2 0d 0a  |..|\n"
              "      12 ms  read    3/4 5a 00 ff  |Z..|\n"
              "      12 ms  read    0/1\n"
              "  123468 ms  message Firmware update failed.\n"
              "  123468 ms  message Data send = 592.\n");
    std::remove(strPath.c_str());
}

TEST(CliTrace, AFileThatCannotBeMadeIsReported)
{
    CLineTrace trace;
    EXPECT_FALSE(trace.Open(::testing::TempDir() + "no-such-dir/trace.txt"));
    EXPECT_FALSE(trace.IsOpen());
    // Nothing to write to: the calls go nowhere rather than fail.
    const BYTE by = 0x11;
    trace.OnRead(&by, 1, 1);
    trace.Note("status", "x");
}

}  // namespace
