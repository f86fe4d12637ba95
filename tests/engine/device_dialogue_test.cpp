// device_dialogue_test.cpp: the line reader, the version check and the bootloader query.
#include "fake_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Puts a FakeWindow with an open port opposite a scripted peer. Time is the platform's simulated
// clock, so deadlines are checked in exact milliseconds, and tests that loop over cases call SetUp
// again to give each one a fresh clock, peer and window.
class DeviceDialogue : public ::testing::Test {
protected:
    void SetUp() override { Start(0); }

    // The dialogue runs on a port that the Download sequence opened with 1 ms time-outs.
    void Start(DWORD dwTickBase)
    {
        // The old window goes before the peer and platform that its port was opened on. The fresh
        // peer also forgets the bytes and the OnWrite handler of the previous case. dwTickBase
        // shifts only the tick count; vplat::Now() still starts at 0.
        window.reset();
        peer = vplat::ScriptedPeer();
        vplat::Reset(dwTickBase);
        vplat::Attach("COM3", &peer);
        window = std::make_unique<FakeWindow>();
        window->m_pPort = new CSerialPort;
        ASSERT_EQ(window->m_pPort->Open("COM3", 921600, 2000), 1);
        window->m_pPort->SetTimeouts(1);
    }

    // The result ends at the first NUL in the buffer, which is why "AB\0CD" comes back as "AB".
    std::string ReadLine()
    {
        char line[LINE_BUFFER_SIZE];
        window->ReadLine(line);
        return line;
    }

    vplat::ScriptedPeer peer;
    std::unique_ptr<FakeWindow> window;
};

// Leading line ends are skipped, an LF inside a line is dropped, and the CR ends the line. The LF
// of a CR LF pair therefore stays behind, for the next call to skip.
TEST_F(DeviceDialogue, ReadLineTakesOneLineAndSkipsLeftOverLineEnds)
{
    struct {
        std::string bytes;
        std::string line;
        std::string left;  // what a later read still finds
    } const cases[] = {
        {"\r\n\r\nABC\r\n", "ABC", "\n"},
        {"A\nB\r", "AB", ""},
        {std::string("AB\0CD\rX", 7), "AB", "X"},  // a NUL cuts the text; the reader still goes on to the CR
    };
    for (const auto& c : cases) {
        SetUp();
        peer.Send(c.bytes, 0);
        EXPECT_EQ(ReadLine(), c.line);
        std::string left;
        BYTE by;
        // Read returns 0 once nothing more comes within the port's time-out, which ends the loop.
        while (window->m_pPort->Read(&by, 1))
            left += static_cast<char>(by);
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(DeviceDialogue, ReadLineEndsAtItsDeadline)
{
    struct {
        const char* why;
        std::string bytes;
        // Milliseconds between bytes: 5000 bytes at 1 ms last 5 s, so that stream cannot end the
        // read by running dry before the deadline.
        vplat::Time gap;
        std::string line;
        vplat::Time endsBy;
    } const cases[] = {
        {"silence", "", 0, "", 1500 + vplat::TICK_STEP_MS + 52},
        {"a line without its CR", "ABC", 0, "ABC", 1500 + vplat::TICK_STEP_MS + 52},
        // One byte a millisecond never leaves the 2 ms of silence that the deadline test needs.
        {"bytes that never stop", std::string(5000, 'x'), 1, std::string(127, 'x'), 1500 + vplat::TICK_STEP_MS},
    };
    for (const auto& c : cases) {
        SetUp();
        peer.Send(c.bytes, 0, c.gap);
        EXPECT_EQ(ReadLine(), c.line) << c.why;
        // Giving up before the 1500 ms deadline is as wrong as overrunning it.
        EXPECT_GT(vplat::Now(), 1500u) << c.why;
        EXPECT_LE(vplat::Now(), c.endsBy) << c.why;
    }
}

TEST_F(DeviceDialogue, ReadLineStoresAtMost127CharactersOfALongLine)
{
    // Of the 300 characters 127 are kept and 173 are read and dropped. The "B" has no CR, so the
    // second call returns it only at its deadline.
    peer.Send(std::string(300, 'A') + "\rB", 0);
    EXPECT_EQ(ReadLine(), std::string(127, 'A'));
    EXPECT_EQ(ReadLine(), "B") << "the rest of the long line was read up to its CR";
}

TEST_F(DeviceDialogue, ReadLineDeadlineSurvivesTheTickCountWrapping)
{
    // The tick count wraps to 0 after 701 ms, in the middle of the wait. A precomputed end of
    // start + 1500 would wrap to 799, and a plain "now >= end" would be true at once.
    Start(0xFFFFFFFFu - 700);
    EXPECT_EQ(ReadLine(), "");
    EXPECT_GT(vplat::Now(), 1500u);
    EXPECT_LE(vplat::Now(), 1500 + vplat::TICK_STEP_MS + 52);
}

struct VersionCase {
    const char* reply;
    // Taken as replies to questions in order; a case without a question leaves it empty.
    std::vector<int> answers;    // the user's answers to questions
    std::string answerToWakeUp;  // what the instrument says to a repeated wake-up
    BOOL result;
    std::vector<std::string> messages;
    // Everything the check itself wrote to the port; empty when it decided without waking the
    // instrument again.
    std::string sent;
};

const char* const NEWER_310 =
    "The ZR614 is running a newer firmware version(3.10).\r\nAre you sure you want to down grade to version 3.01?";
const char* const NEWER_302 =
    "The ZR614 is running a newer firmware version(3.02).\r\nAre you sure you want to down grade to version 3.01?";
const char* const INVALID = "Error, firmware can not be updated. Invalid ZR614 bootloader version.";
const char* const STOPPED = "ZR614 stopped responding. Make sure unit is turned on.";

TEST_F(DeviceDialogue, CheckFirmwareVersion)
{
    // The version is compared as a number: 3.005 passes, 0.0031E3 counts as 3.10, and VER matches
    // in either case, with or without a space. Below 3.00 is refused, above 3.01 asks first, and a
    // reply without a usable number is accepted silently. After a Yes, the instrument must still
    // answer the wake-up with a line that names it; HELLO counts as silence.
    const VersionCase cases[] = {
        {"ZR614 READOUT", {}, "", TRUE, {}, ""},
        {"ZR614 VERSION", {}, "", TRUE, {}, ""},
        {"ZR614 VER ABC", {}, "", TRUE, {}, ""},
        {"ZR614 VER 3.01", {}, "", TRUE, {}, ""},
        {"ZR614 VER 3.00", {}, "", TRUE, {}, ""},
        {"ZR614 VER 3.005", {}, "", TRUE, {}, ""},
        {"ZR614 VER 3", {}, "", TRUE, {}, ""},
        {"ZR614 VER 2.99", {}, "", FALSE, {INVALID}, ""},
        {"ZR614 VER -3.5", {}, "", FALSE, {INVALID}, ""},
        {"ZR614 VER NAN", {}, "", TRUE, {}, ""},
        {"ZR614 VER 3.02", {IDNO}, "", FALSE, {NEWER_302}, ""},
        {"ZR614 VER 3.1", {IDNO}, "", FALSE, {NEWER_310}, ""},
        {"zr614 ver 3.10", {IDNO}, "", FALSE, {NEWER_310}, ""},
        {"ZR614 Ver3.10", {IDNO}, "", FALSE, {NEWER_310}, ""},
        {"ZR614 VER 0.0031E3", {IDNO}, "", FALSE, {NEWER_310}, ""},
        {"ZR614 VER 3.1", {IDYES}, "zr614 ver 3.10\r\n", TRUE, {NEWER_310}, "\r\n"},
        {"ZR614 VER 3.1", {IDYES}, "", FALSE, {NEWER_310, STOPPED}, "\r\n"},
        {"ZR614 VER 3.1", {IDYES}, "HELLO\r\n", FALSE, {NEWER_310, STOPPED}, "\r\n"},
    };
    for (const VersionCase& c : cases) {
        SetUp();
        window->answers.assign(c.answers.begin(), c.answers.end());
        if (!c.answerToWakeUp.empty())
            peer.OnWrite([&c](vplat::ScriptedPeer& p, const std::string& written, vplat::Time at) {
                // The wake-up's CR and LF arrive as separate writes, so waiting for the LF answers
                // once, after the whole wake-up.
                if (written == "\n")
                    p.Send(c.answerToWakeUp, at + 1);
            });
        EXPECT_EQ(window->CheckFirmwareVersion(c.reply), c.result) << c.reply;
        // The size must match before the loop below indexes both lists.
        ASSERT_EQ(window->messages.size(), c.messages.size()) << c.reply;
        for (size_t i = 0; i < c.messages.size(); ++i)
            EXPECT_EQ(window->messages[i].text, c.messages[i]) << c.reply;
        EXPECT_EQ(peer.Written(), c.sent) << c.reply;
    }
}

TEST_F(DeviceDialogue, VersionQuestionsUseTheirStyles)
{
    // One answer is enough: 3.1 asks, while 2.0 is refused with a plain message.
    window->answers = {IDNO};
    window->CheckFirmwareVersion("ZR614 VER 3.1");
    window->CheckFirmwareVersion("ZR614 VER 2.0");
    ASSERT_EQ(window->messages.size(), 2u);
    EXPECT_EQ(window->messages[0].style, MB_ICONWARNING | MB_YESNO);
    EXPECT_EQ(window->messages[1].style, MB_OK);
}

TEST_F(DeviceDialogue, BytesThatCameDuringTheQuestionStartTheAnswer)
{
    // "ZR6" is already waiting when the question is put, and "14" follows the wake-up. Only
    // together do they name the instrument, so discarding input after the question would make this
    // check fail.
    peer.Send("ZR6", 0);
    window->answers = {IDYES};
    peer.OnWrite([](vplat::ScriptedPeer& p, const std::string& written, vplat::Time at) {
        if (written == "\n")
            p.Send("14\r\n", at + 1);
    });
    EXPECT_TRUE(window->CheckFirmwareVersion("ZR614 VER 3.5"));
}

TEST_F(DeviceDialogue, QueryBootloaderSendsItsSixBytesOneByOneAndReadsOneLine)
{
    peer.OnWrite([](vplat::ScriptedPeer& p, const std::string& written, vplat::Time at) {
        // Only the LF, the last of the six bytes, triggers the answer.
        if (written == "\n")
            p.Send("OK\r\n", at + 5);
    });
    window->QueryBootloader();
    const auto& writes = vplat::Writes("COM3");
    ASSERT_EQ(writes.size(), 6u);
    std::string sent;
    for (const auto& w : writes) {
        EXPECT_EQ(w.bytes.size(), 1u);
        EXPECT_EQ(w.at, 0u) << "no pauses between the bytes";
        sent += w.bytes;
    }
    EXPECT_EQ(sent, "BOOT\r\n");
    EXPECT_LT(vplat::Now(), 100u) << "returns after the answer's CR";

    // The new peer has no OnWrite handler, so this second query meets silence.
    SetUp();
    window->QueryBootloader();
    EXPECT_GT(vplat::Now(), 1500u) << "silence costs the line deadline";
    EXPECT_LE(vplat::Now(), 1500 + vplat::TICK_STEP_MS + 52);
}

}  // namespace
