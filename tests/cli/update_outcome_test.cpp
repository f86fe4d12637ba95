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
    // A carriage return and line feed together become one space, not two.
    EXPECT_EQ(OnOneLine("Firmware update failed.\r\nData send = 592. Frames sent = 4"),
              "Firmware update failed. Data send = 592. Frames sent = 4");
    // A whole run of line ends shrinks to one space, so the blank line between the sentences
    // leaves no gap.
    EXPECT_EQ(OnOneLine("Warning.\r\n\r\nAre you sure?"), "Warning. Are you sure?");
    EXPECT_EQ(OnOneLine(""), "");
    // MessageLines, unlike OnOneLine, keeps the blank line as an empty element; the transcript's
    // question text shows the same blank line.
    EXPECT_EQ(MessageLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(CliOutcome, TableAlignsItsColumnsWhateverTheWidths)
{
    // The third field after the port is the message and the last is the time in milliseconds.
    // Tenths of a second are cut, not rounded: 123456 ms shows as 123.4 s, where rounding would
    // give 123.5.
    std::vector<SUpdateOutcome> outcomes(3);
    outcomes[0] = {"/dev/ttyACM0", Outcome::Updated, "ZR614 firmware updated to version 3.01", 7049};
    outcomes[1] = {"COM5", Outcome::Failed, "ZR614 did not respond.", 123456};
    outcomes[2] = {"x", Outcome::Declined, "", 0};

    // The port column takes its width from the longest port and the times are aligned on the
    // right. A row with an empty message still ends in the two spaces that separate the columns.
    EXPECT_EQ(FormatSummaryTable(outcomes),
              "port          result    time     message\n"
              "/dev/ttyACM0  updated     7.0 s  ZR614 firmware updated to version 3.01\n"
              "COM5          failed    123.4 s  ZR614 did not respond.\n"
              "x             declined    0.0 s  \n");
    EXPECT_EQ(FormatOutcomeLine(outcomes[1]), "COM5: failed in 123.4 s: ZR614 did not respond.");
    // With no message, the colon before it goes too.
    EXPECT_EQ(FormatOutcomeLine(outcomes[2]), "x: declined in 0.0 s");
}

// The loop's count names every instrument left waiting in its bootloader, whatever ended it:
// a failure or an interruption; a declined downgrade left it in its application.
TEST(CliOutcome, LoopSummaryNamesTheInstrumentsLeftInTheirBootloaders)
{
    // The second entry never sets its outcome, so the counts below also pin that a default
    // SUpdateOutcome counts as failed.
    std::vector<SUpdateOutcome> outcomes(4);
    outcomes[0].strPort = "/dev/ttyACM0";
    outcomes[0].outcome = Outcome::Updated;
    outcomes[1].strPort = "/dev/ttyACM1";
    outcomes[1].bLeftInBootloader = true;
    outcomes[2].strPort = "/dev/ttyACM2";
    outcomes[2].outcome = Outcome::Declined;
    // The first three entries only: the declined one counts among the 2 failed but is not named,
    // as its flag is not set. One name takes the singular wording, two the plural.
    EXPECT_EQ(FormatLoopSummary({outcomes.begin(), outcomes.begin() + 3}),
              "1 updated, 2 failed; waiting in its bootloader: /dev/ttyACM1");
    // The escape byte in the port must come out as the visible \e in the summary.
    outcomes[3].strPort = "/dev/ttyACM\x1b";
    outcomes[3].outcome = Outcome::Interrupted;
    outcomes[3].bLeftInBootloader = true;
    EXPECT_EQ(FormatLoopSummary(outcomes),
              "1 updated, 3 failed; waiting in their bootloaders: /dev/ttyACM1, /dev/ttyACM\\e");
    EXPECT_EQ(FormatLoopSummary({}), "0 updated, 0 failed");
}

TEST(CliTrace, EachPortGetsAFileNamedAfterIt)
{
    // The port's last path component goes before the extension. A dot in a folder name (run.1) or
    // at the start of the file name (.trace) begins no extension. Colons and dots in the port turn
    // into underscores, so ".." gives "__", and a port with no last component gives "port".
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

// A file that cannot be opened reads as an empty string, so the comparison fails and shows the
// expected text.
std::string ReadWhole(const std::string& strPath)
{
    std::ifstream in(strPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The values stand in the order of STraceHeader's fields and must match HEADER_LINES. An empty
// port leaves the port line out of the transcript.
STraceHeader Header(const char* pszPort)
{
    return {"pelmora-cli 1.0", "firmware 3.01, SHA-256 ab12", "2026-12-24 10:01:02 UTC", "pelmora-cli --trace t.txt",
            "bench (Linux 6.1 x86_64)", pszPort};
}

// The port line is not here, because it depends on the header's port; a test that gives one adds
// it.
const char* const HEADER_LINES =
    "pelmora-cli transcript\n"
    "program  pelmora-cli 1.0\n"
    "image    firmware 3.01, SHA-256 ab12\n"
    "started  2026-12-24 10:01:02 UTC\n"
    "command  pelmora-cli --trace t.txt\n"
    "host     bench (Linux 6.1 x86_64)\n";

// Calls in one direction make one line: up to a line end of the text dialogue, or until something
// else happens. Reads that find nothing make a wait. Each text once, its further lines below it.
TEST(CliTrace, BurstsOfCallsAndTextsWithTheirTimes)
{
    vplat::Reset();
    const std::string strPath = ::testing::TempDir() + "pelmora-trace-bursts.txt";
    {
        // The block ends the trace's life before the file is read back.
        CLineTrace trace;
        ASSERT_TRUE(trace.Open(strPath, Header("/dev/ttyACM0")));
        // These 5 ms pass before Begin and appear in no time below: the first write is at 0 ms, so
        // times count from Begin, not from Open.
        Sleep(5);
        trace.Begin("/dev/ttyACM0");
        const BYTE abWake[] = {'\r', '\n', 'B', 'O', 'O', 'T', ' ', '1', '\r', '\n'};
        trace.OnWrite(abWake, 1, 1);
        trace.OnWrite(abWake + 1, 1, 1);
        Sleep(12);
        const BYTE abReply[] = {'Z', 0x00, 0xFF};
        // Four bytes asked for and three received, shown as 3/4.
        trace.OnRead(abReply, 4, 3);
        // The two empty reads, at 12 and 15 ms, make one wait line stamped with the first of them:
        // nothing for 3 ms.
        trace.OnRead(abReply, 1, 0);
        Sleep(3);
        trace.OnRead(abReply, 1, 0);
        // Eight writes of one byte, 50 ms apart, from 65 to 415 ms, still make one line, stamped
        // with the first; the pauses do not split it, and the line feed comes last.
        for (int i = 2; i < 10; ++i) {
            Sleep(50);
            trace.OnWrite(abWake + i, 1, 1);
        }
        trace.Note("status", "Initializing bootloader...");
        Sleep(123456);
        trace.Note("message", "Firmware update failed.\r\nData send = 592.");
        // Further lines are indented by 22 spaces to stand under the text, and the blank one
        // consists of that indent alone.
        trace.Note("question", "Warning.\r\n\r\nAre you sure?");
        trace.Note("answer", "[y/n] n (--no)");
    }
    EXPECT_EQ(ReadWhole(strPath), std::string(HEADER_LINES) +
                                      "port     /dev/ttyACM0\n"
                                      "\n"
                                      "update on /dev/ttyACM0\n"
                                      "       0 ms  write    2/2 0d 0a  |..|\n"
                                      "      12 ms  read     3/4 5a 00 ff  |Z..|\n"
                                      "      12 ms  wait     nothing for 3 ms, 2 reads\n"
                                      "      65 ms  write    8/8 42 4f 4f 54 20 31 0d 0a  |BOOT 1..|\n"
                                      "     415 ms  status   Initializing bootloader...\n"
                                      "  123871 ms  message  Firmware update failed.\n"
                                      "                      Data send = 592.\n"
                                      "  123871 ms  question Warning.\n"
                                      "                      \n"
                                      "                      Are you sure?\n"
                                      "  123871 ms  answer   [y/n] n (--no)\n");
    std::remove(strPath.c_str());
}

// A frame's tick: what it drained first, then the frame as one line with every byte, its try, its
// answer and the time from its first byte to the answer.
TEST(CliTrace, EachFrameOnALineOfItsOwn)
{
    vplat::Reset();
    const std::string strPath = ::testing::TempDir() + "pelmora-trace-frames.txt";
    const BYTE abFrame[] = {0x00, 0x04, 0xde, 0xad, 0xbe, 0xef};
    const BYTE abNoise[] = {0x55};
    const BYTE byAccepted = 0x11;
    const BYTE byRefused = 0x13;
    {
        CLineTrace trace;
        ASSERT_TRUE(trace.Open(strPath, Header("")));
        trace.Begin("COM5");
        // The third tick gets no answer: nAnswered is 0, so its byAnswer must not show up in the
        // transcript.
        struct {
            BYTE byAnswer;
            int nAnswered;
            DWORD dwWaitMs;
        } const ticks[] = {{byRefused, 1, 2}, {byAccepted, 1, 3}, {0, 0, 8000}};
        int nTry = 1;
        for (const auto& tick : ticks) {
            Sleep(10);
            trace.BeginFrame(7, nTry++);
            // nTry has already been raised by BeginFrame's argument, so 3 here means the second
            // try. That try drains one stray byte, which gets a read line before its frame; the
            // empty reads in the other tries leave no wait line.
            trace.OnRead(abNoise, 1, nTry == 3 ? 1 : 0);
            trace.OnRead(abNoise, 1, 0);
            // The frame goes out in two writes, 4 and 2 bytes, which must be joined as 6/6 on the
            // frame's line.
            trace.OnWrite(abFrame, 4, 4);
            trace.OnWrite(abFrame + 4, 2, 2);
            Sleep(tick.dwWaitMs);
            trace.OnRead(&tick.byAnswer, 1, tick.nAnswered);
            trace.EndFrame();
        }
        // A tick that found the transfer ended sends nothing and leaves no line.
        trace.BeginFrame(8, 1);
        trace.EndFrame();
    }
    EXPECT_EQ(ReadWhole(strPath), std::string(HEADER_LINES) +
                                      "\n"
                                      "update on COM5\n"
                                      "      10 ms  frame    7 try 1  6/6 00 04 de ad be ef  answer 13 refused after 2 ms\n"
                                      "      22 ms  read     1/1 55  |U|\n"
                                      "      22 ms  frame    7 try 2  6/6 00 04 de ad be ef  answer 11 accepted after 3 ms\n"
                                      "      35 ms  frame    7 try 3  6/6 00 04 de ad be ef  no answer after 8000 ms\n");
    std::remove(strPath.c_str());
}

TEST(CliTrace, AFileThatTakesNoHeaderIsRefused)
{
    // A missing folder and a folder in place of a file fail at the opening itself. /dev/full can
    // be opened but takes no data, so Open has to notice that the header was not written.
    for (const std::string& strPath : {::testing::TempDir() + "no-such-dir/trace.txt", std::string("/dev/full"),
                                       ::testing::TempDir()}) {
        CLineTrace trace;
        EXPECT_FALSE(trace.Open(strPath, Header(""))) << strPath;
        EXPECT_FALSE(trace.IsOpen());
        // Nothing to write to: the calls go nowhere rather than fail.
        const BYTE by = 0x11;
        trace.OnRead(&by, 1, 1);
        trace.Note("status", "x");
    }
}

// Ports whose names come out the same, also in another letter case or once their odd characters
// are replaced, get files of their own.
TEST(CliTrace, SeveralPortsNeverShareAFile)
{
    // The first port keeps the plain name and later ones get -2, -3. The count ignores letter
    // case, so TTYacm0 becomes the third of its group but keeps its own spelling; tty:1 and tty_1
    // clash only after the colon is replaced.
    EXPECT_EQ(TraceFilesForPorts("t.txt", {"/dev/ttyACM0", "/dev/serial/ttyACM0", "/dev/TTYacm0", "/dev/tty:1",
                                           "/dev/tty_1", "/dev/ttyACM1"}),
              (std::vector<std::string>{"t-ttyACM0.txt", "t-ttyACM0-2.txt", "t-TTYacm0-3.txt", "t-tty_1.txt",
                                        "t-tty_1-2.txt", "t-ttyACM1.txt"}));
    EXPECT_EQ(TraceFilesForPorts("trace", {"COM5", "com5"}), (std::vector<std::string>{"trace-COM5", "trace-com5-2"}));
}

}  // namespace
