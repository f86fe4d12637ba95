// download_test.cpp: the Download sequence, from the press to an armed transfer or a failure.
#include "fake_window.h"
#include "firmware_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Presses Download on a FakeWindow against a scripted peer and checks the bytes written, the texts
// shown and the state left behind. OnDownload runs the whole dialogue before it returns, so a test
// sets up the peer and the window first and reads the results afterwards. Time is that of the
// virtual platform, so pauses and deadlines are compared in exact milliseconds. The fixture resets
// that platform and attaches the instrument to COM3, the port a FakeWindow reports by default;
// table tests call Fresh before a case that needs a clean line.
const char* const NOT_RESPONDING = "ZR614 did not respond. Make sure unit is turned on";
const char* const BOOTLOADER_SILENT = "ZR614 bootloader not responding.";

// The instrument as the application firmware runs it: a wake-up reply, an answer to the bootloader
// query, and the ready byte some time after the restart command.
class Instrument : public vplat::ScriptedPeer {
public:
    // Holds no BOOT, so by default the sequence takes the application branch.
    std::string wakeUpReply = "ZR614 VER 3.00\r\n";
    std::string readyBytes = "B";
    // Falls inside the 2000 ms pause after the restart command, so by default the ready byte is
    // already there when the wait for it begins.
    vplat::Time readyAfterMs = 1500;

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override
    {
        // The base class goes first, so that Written() already includes the bytes of this call.
        // The host writes byte by byte, which is why the replies hang on the end of everything
        // written so far and not on one write.
        ScriptedPeer::HostWrote(pData, n, at);
        const std::string& all = Written();
        if (all == "\r\n")
            Send(wakeUpReply, at + 1);
        else if (EndsWith(all, "BOOT 1\r\n"))
            Send(readyBytes, at + readyAfterMs);
        else if (EndsWith(all, "BOOT\r\n"))
            Send("BOOT\r\n", at + 1);
        else if (EndsWith(all, "\r\nB"))
            Send(readyBytes, at + 1);
    }

private:
    static bool EndsWith(const std::string& s, const std::string& tail)
    {
        // The size test must stay in front: with a shorter s the subtraction would wrap around and
        // compare would throw.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
};

// Ties one instrument to one window on a freshly reset platform. The platform is given the address
// of the instrument member, so that object has to stay in place for the whole test.
class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        vplat::Reset();
        vplat::Attach("COM3", &instrument);
    }

    // Starts a case of a table afresh: new window, new instrument, new line.
    void Fresh()
    {
        window.reset();
        // Assigned in place, so the address given to Attach stays the same while the old script,
        // hooks and recorded writes go. The old window is destroyed before this, ahead of the line
        // it was using.
        instrument = Instrument();
        SetUp();
        window = std::make_unique<FakeWindow>();
    }

    std::vector<std::string> Statuses() const { return window->statuses; }

    // Declared before the window, so it is destroyed after it and outlives an engine that may
    // still hold the port.
    Instrument instrument;
    std::unique_ptr<FakeWindow> window = std::make_unique<FakeWindow>();
};

TEST_F(Download, ApplicationBranchSendsItsCommandsWithTheirPausesAndArms)
{
    window->OnDownload();

    EXPECT_EQ(instrument.Written(), "\r\nBOOT\r\nBOOT 1\r\n");
    const auto& writes = vplat::Writes("COM3");
    ASSERT_EQ(writes.size(), 16u) << "every byte of the dialogue is a write of its own";
    // Writes 0 and 1 are the wake-up, 2 to 7 the query and 8 to 15 the restart command. The loop
    // starts at 9 because the gap before byte 8 also holds the 1000 ms pause, which the next check
    // covers.
    for (size_t i = 9; i < 16; ++i)
        EXPECT_EQ(writes[i].at - writes[i - 1].at, 50u) << "50 ms before each byte of the restart command";
    EXPECT_GE(writes[8].at - writes[7].at, 1050u) << "1000 ms after the bootloader query, then 50";
    EXPECT_EQ(vplat::Now() - writes[15].at, 2000u + 100u + 500u);
    // The sum of the pauses: 1000 after the query, 8 x 50 before the restart bytes, then 2000, 100
    // and 500 make 4000. A changed pause has to be changed here too.
    EXPECT_EQ(vplat::SleptMs(), 4000u);

    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Communicating with ZR614", "Entering bootloader...",
                                                     "Initializing bootloader...", "Downloading new firmware..."}));
    EXPECT_TRUE(window->messages.empty());
    EXPECT_EQ(window->m_nState, TS_SEND_NEXT);
    EXPECT_FALSE(window->downloadEnabled);
    EXPECT_EQ(window->progress, std::vector<int>{0});
    EXPECT_EQ(window->m_nImageLen, 46524);
    // One check for four counters, all expected to be zero after arming; it relies on none of them
    // being negative.
    EXPECT_EQ(window->m_nOffset + window->m_nBytesSent + window->m_nFramesSent + window->m_nRetries, 0);
    const COMMTIMEOUTS* to = vplat::LastTimeouts("COM3");
    EXPECT_EQ(to->ReadTotalTimeoutConstant, 1u);
}

TEST_F(Download, BootloaderBranchSendsOnlyTheHandshakeAndPausesOnly100Ms)
{
    instrument.wakeUpReply = "ZR614 BOOT\r\n";
    window->OnDownload();

    // The lone B after the wake-up is what the instrument answers with its ready byte 1 ms later;
    // no query or restart command is sent in this branch.
    EXPECT_EQ(instrument.Written(), "\r\nB");
    EXPECT_EQ(vplat::SleptMs(), 100u);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"Communicating with ZR614", "Entering bootloader...",
                                                     "Downloading new firmware..."}));
    EXPECT_EQ(window->m_nState, TS_SEND_NEXT);
}

TEST_F(Download, RepliesChooseTheBranch)
{
    // Case does not matter, and other text may stand before or after the word, yet BOOT12 does not
    // count as the bootloader. A reply with no version in it, such as HELLO, still goes on to an
    // armed transfer.
    struct {
        const char* reply;
        bool bootloader;
    } const cases[] = {
        {"XBOOT\r\n", true},
        {"a boot\r\n", true},
        {"ZR614 BOOT LOADER\r\n", true},
        {"BOOT12\r\n", false},
        {"ZR614 VER 3.00\r\n", false},
        {"HELLO\r\n", false},
    };
    for (const auto& c : cases) {
        Fresh();
        instrument.wakeUpReply = c.reply;
        window->OnDownload();
        // Both branches begin with these three bytes, so only equality with the whole text tells
        // them apart: the application branch goes on with the rest of its query.
        EXPECT_EQ(instrument.Written() == "\r\nB", c.bootloader) << c.reply;
        EXPECT_EQ(window->m_nState, TS_SEND_NEXT) << c.reply;
    }
}

TEST_F(Download, InputBeforeThePressIsNotTakenForTheReply)
{
    // Queued at time 0, ahead of the press. Taken for the reply, it would select the bootloader
    // branch and only one B would follow the wake-up, so six characters are compared.
    instrument.Send("ZR614 BOOT\r\n", 0);
    window->OnDownload();
    EXPECT_EQ(instrument.Written().substr(0, 6), "\r\nBOOT") << "took the application branch";
}

TEST_F(Download, ShortOrMissingRepliesFailAndReleaseThePort)
{
    // The boundary lies between four and five characters, line end not counted: ABCD fails
    // although six bytes arrive, while ABCDE passes without a line end. BOOT alone fails for the
    // same reason, before any branch is chosen.
    struct {
        std::string reply;
        bool fails;
    } const cases[] = {
        {"", true},
        {"ABCD\r\n", true},
        {"BOOT\r\n", true},
        {"ABCDE", false},  // cut by the deadline, still a reply
    };
    for (const auto& c : cases) {
        Fresh();
        instrument.wakeUpReply = c.reply;
        window->OnDownload();
        bool failed = !window->messages.empty() && window->messages[0].text == NOT_RESPONDING;
        EXPECT_EQ(failed, c.fails) << c.reply;
        if (c.fails) {
            EXPECT_EQ(instrument.Written(), "\r\n") << c.reply;
            EXPECT_TRUE(window->messages[0].portOpen) << "the port stays open while the box shows";
            EXPECT_EQ(window->messages[0].style, MB_OK);
            EXPECT_TRUE(window->IsIdle()) << c.reply;
        }
    }
}

TEST_F(Download, NoAnswerFailsAfterTheLineDeadline)
{
    instrument.wakeUpReply = "";
    window->OnDownload();
    ASSERT_EQ(window->messages.size(), 1u);
    // The lower bound shows that the full 1500 ms were waited; the upper one leaves room for the
    // time taken around the wait.
    EXPECT_GT(window->messages[0].at, 1500u);
    EXPECT_LT(window->messages[0].at, 1600u);
}

TEST_F(Download, FailedOpenKeepsThePortObjectAndChangesNothingElse)
{
    // Nothing is attached to COM9, so opening it fails.
    window->port = 9;
    window->OnDownload();
    ASSERT_EQ(window->messages.size(), 1u);
    EXPECT_EQ(window->messages[0].text, "Error: COM9 in use or does not exist.");
    EXPECT_EQ(window->messages[0].style, MB_OK);
    // Held only for comparison; the engine still owns the object.
    CSerialPort* kept = window->m_pPort;
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->IsOpen());
    EXPECT_TRUE(window->downloadEnabled);
    EXPECT_TRUE(window->statuses.empty());
    EXPECT_EQ(window->m_nState, TS_IDLE);

    window->OnDownload();
    EXPECT_EQ(window->messages.size(), 2u);
    EXPECT_EQ(window->m_pPort, kept);

    window->port = 3;
    window->OnDownload();
    EXPECT_EQ(window->m_pPort, kept) << "the next press opens the same object";
    EXPECT_EQ(window->m_nState, TS_SEND_NEXT);
}

TEST_F(Download, PortNamesAndTheNumberInTheOpenFailure)
{
    struct {
        DWORD port;
        const char* name;
        const char* message;
    } const cases[] = {
        {1, "COM1", "Error: COM1 in use or does not exist."},
        {9, "COM9", "Error: COM9 in use or does not exist."},
        {10, "\\\\.\\COM10", "Error: COM10 in use or does not exist."},
        {256, "\\\\.\\COM256", "Error: COM256 in use or does not exist."},
        {0x10007, "\\\\.\\COM65543", "Error: COM65543 in use or does not exist."},  // the control reports an error
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPortName(c.port), c.name);
        // A new window is enough here, since no case gets past the failed open and the instrument
        // is never reached.
        window = std::make_unique<FakeWindow>();
        window->port = c.port;
        window->OnDownload();
        ASSERT_EQ(window->messages.size(), 1u);
        EXPECT_EQ(window->messages[0].text, c.message);
    }
}

TEST_F(Download, DeclinedVersionSendsNothingMore)
{
    // Version 3.10 brings up the Yes/No question, which the default 3.00 does not. It is asked
    // before the bootloader query, so a No leaves only the wake-up on the line.
    instrument.wakeUpReply = "ZR614 VER 3.10\r\n";
    window->answers = {IDNO};
    window->OnDownload();
    EXPECT_EQ(instrument.Written(), "\r\n");
    ASSERT_EQ(window->messages.size(), 1u) << "only the question; the sequence adds no message";
    EXPECT_EQ(window->messages[0].style, MB_ICONWARNING | MB_YESNO);
    EXPECT_EQ(window->LastStatus(), IDLE_STATUS_TEXT);
    EXPECT_EQ(window->statuses[1], "Entering bootloader...") << "the question comes under this status";
    EXPECT_TRUE(window->IsIdle());
}

TEST_F(Download, RefusedOldVersionSendsNothingMore)
{
    instrument.wakeUpReply = "ZR614 VER 2.50\r\n";
    window->OnDownload();
    EXPECT_EQ(instrument.Written(), "\r\n");
    EXPECT_EQ(window->LastMessage(), "Error, firmware can not be updated. Invalid ZR614 bootloader version.");
    EXPECT_TRUE(window->IsIdle());
}

TEST_F(Download, ReadyByteWait)
{
    // Times count from the last byte of the restart command, whose pause takes the first 2000 ms.
    // The silence limit lies between 2.9 and 3.1 s and starts again with each byte received: in
    // the fourth case B is the seventh byte, at 2100 + 6 x 2000 = 14100 ms, and still arms.
    struct {
        const char* why;
        std::string bytes;  // sent after the restart command, from readyAfterMs on
        vplat::Time gap;
        vplat::Time readyAfterMs;
        bool arms;
    } const cases[] = {
        {"ready at once", "B", 0, 10, true},
        {"ready 2.9 s after the pause ends", "B", 0, 2000 + 2900, true},
        {"3.1 s of silence after the pause", "B", 0, 2000 + 3100, false},
        {"other bytes every 2 s for 10 s, then B", "xxxxxxB", 2000, 2100, true},
        {"noise, then B 2.9 s after it", "xB", 2900, 2100, true},
        {"no ready byte", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        Fresh();
        // Turns off the instrument's own ready byte, which would also be sent whenever the written
        // text ends in a line end and a B, as it does at the start of each application command.
        // The hook below sends the bytes of the case instead.
        instrument.readyBytes = "";
        instrument.OnWrite([&c](vplat::ScriptedPeer& p, const std::string&, vplat::Time at) {
            if (p.Written().size() >= 8 && p.Written().compare(p.Written().size() - 8, 8, "BOOT 1\r\n") == 0)
                p.Send(c.bytes, at + c.readyAfterMs, c.gap);
        });
        window->OnDownload();
        EXPECT_EQ(window->m_nState == TS_SEND_NEXT, c.arms) << c.why;
        if (!c.arms) {
            EXPECT_EQ(window->LastMessage(), BOOTLOADER_SILENT) << c.why;
            EXPECT_TRUE(window->IsIdle()) << c.why;
        }
    }
}

TEST_F(Download, BabblingLineEndsTheReadyWaitAfter30Seconds)
{
    instrument.wakeUpReply = "ZR614 BOOT\r\n";
    instrument.readyBytes = "";
    instrument.OnWrite([](vplat::ScriptedPeer& p, const std::string& written, vplat::Time at) {
        // 40000 bytes at 1 ms each keep the line busy for 40 s, so the silence limit never applies
        // and only the overall limit can end the wait.
        if (written == "B")
            p.Send(std::string(40000, 'x'), at + 1, 1);
    });
    window->OnDownload();
    EXPECT_EQ(window->LastMessage(), BOOTLOADER_SILENT);
    EXPECT_GT(vplat::Now(), 30000u);
    EXPECT_LT(vplat::Now(), 31000u);
    EXPECT_TRUE(window->IsIdle());
}

// The carried text with one digit of a payload byte changed: the frames still tile the image.
std::string CarriedTextWithOneDigitChanged()
{
    std::string text(g_achFirmwareText, g_nFirmwareTextSize);
    // Skips the four digits of the first frame's length and 100 payload bytes, so the length stays
    // as it was and the frames still tile.
    const size_t nPayloadDigit = 4 + 2 * 100;
    text[nPayloadDigit] = text[nPayloadDigit] == '0' ? '1' : '0';
    return text;
}

TEST_F(Download, MissingOrDamagedImageLeavesThePortUntouched)
{
    // The first three texts fail as images by their form: 0003AA announces three payload bytes and
    // has one, 000000 is an empty frame and a lone byte. The last one is well formed, so only the
    // digest can refuse it.
    struct {
        const char* why;
        std::string text;
    } const cases[] = {
        {"empty", ""},
        {"a frame longer than the image", "0003AA"},
        {"a byte behind the last frame", "000000"},
        {"one digit changed, frames still tiling", CarriedTextWithOneDigitChanged()},
    };
    for (const auto& c : cases) {
        Fresh();
        // SetImageText and not CarryImage: the latter would also record a matching digest, and the
        // case with the changed digit would pass.
        vplat::SetImageText(c.text);
        window->OnDownload();
        ASSERT_EQ(window->messages.size(), 1u) << c.why;
        EXPECT_EQ(window->messages[0].text, "Error, firmware image is missing or damaged.") << c.why;
        EXPECT_FALSE(window->messages[0].portOpen) << c.why;
        EXPECT_EQ(vplat::CallCount(vplat::Call::CreateFile), 0) << c.why << ": the port was touched";
        EXPECT_EQ(window->m_pPort, nullptr) << c.why << ": a port object was made";
        EXPECT_EQ(instrument.Written(), "") << c.why;
        EXPECT_EQ(window->m_nOutcome, UO_NOT_STARTED) << c.why;
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
    Fresh();
    vplat::RemoveImage();
    window->OnDownload();
    EXPECT_EQ(window->LastMessage(), "Error, firmware image is missing or damaged.");
    EXPECT_EQ(vplat::CallCount(vplat::Call::CreateFile), 0);
}

}  // namespace
