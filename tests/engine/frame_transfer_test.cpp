// frame_transfer_test.cpp: the frame transfer tick by tick, its ends and the close request.
#include "fake_window.h"
#include "firmware_text.h"
#include "test_bootloader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Arms a transfer through a real Download press, then runs ticks on the virtual clock against a
// scripted bootloader that collects frames and answers each one. Each test chooses the image and
// the answers before arming, because the press checks the image and its digest. What went over the
// line is read from the platform's record of writes, less those of the opening dialogue. The tests
// then compare the final message, the counters and the state of the window.
const char* const SUCCESS = "ZR614 firmware updated to version 3.01";
const char* const SILENT = "Firmware update failed.\r\nZR614 is not responding.";
const char* const CLOSE_QUESTION =
    "Warning, data transfer in progress.\r\nTerminating the transfer before completion\r\n"
    "will result in unpredictable ZR614 operation.\r\n\r\nAre you sure you want to exit?";

// The hexadecimal text of one frame of n payload bytes.
std::string FrameText(unsigned n, char fill = 'A')
{
    static const char digits[] = "0123456789ABCDEF";
    // Four digits, high first: 274 is 0x0112 and gives 0112, followed by 548 fill characters. n
    // must fit in 16 bits, since higher bits are dropped.
    std::string text{digits[n >> 12 & 15], digits[n >> 8 & 15], digits[n >> 4 & 15], digits[n & 15]};
    return text + std::string(2 * n, fill);
}

// The carried image, decoded here rather than by the code under test.
std::string CarriedImage()
{
    std::string image;
    for (size_t i = 0; i + 1 < g_nFirmwareTextSize; i += 2)
        image += static_cast<char>(std::stoi(std::string(g_achFirmwareText + i, 2), nullptr, 16));
    return image;
}

class FrameTransfer : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }

    void Fresh()
    {
        window.reset();
        bootloader = TestBootloader();
        vplat::Reset();
        vplat::Attach("COM3", &bootloader);
        window = std::make_unique<FakeWindow>();
    }

    // Presses Download against the bootloader and leaves the transfer armed.
    void Arm()
    {
        window->OnDownload();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(window->m_nState, TS_SEND_NEXT) << window->LastMessage();
        // Marks where the dialogue ends, so FrameWrites can leave it out. It has to be taken after
        // the press and before the first tick.
        nDialogueWrites = vplat::Writes("COM3").size();
    }

    // The writes that carried frames.
    std::vector<vplat::WriteRecord> FrameWrites() const
    {
        const auto& all = vplat::Writes("COM3");
        return std::vector<vplat::WriteRecord>(all.begin() + static_cast<std::ptrdiff_t>(nDialogueWrites), all.end());
    }

    TestBootloader bootloader;
    std::unique_ptr<FakeWindow> window;
    size_t nDialogueWrites = 0;
};

TEST_F(FrameTransfer, SendsEachFrameInFourBytePieces)
{
    // The two length bytes travel with the payload: 274 + 2 = 276 is 69 fours, 3 + 2 = 5 is one
    // four and one byte, and 65535 + 2 = 65537 is 16384 fours and one byte.
    struct {
        unsigned n;
        size_t fours;
        size_t rest;
    } const cases[] = {
        {274, 69, 0}, {18, 5, 0}, {210, 53, 0}, {0, 0, 2}, {1, 0, 3}, {3, 1, 1}, {65535, 16384, 1},
    };
    for (const auto& c : cases) {
        Fresh();
        // Also records the digest of this image, without which the press would refuse it.
        window->CarryImage(FrameText(c.n));
        Arm();
        window->OnTimer();
        std::vector<vplat::WriteRecord> writes = FrameWrites();
        ASSERT_EQ(writes.size(), c.fours + (c.rest ? 1 : 0)) << "N = " << c.n;
        for (size_t i = 0; i < c.fours; ++i)
            EXPECT_EQ(writes[i].bytes.size(), 4u);
        if (c.rest) {
            EXPECT_EQ(writes.back().bytes.size(), c.rest);
        }
        EXPECT_EQ(writes.front().at, writes.back().at) << "the pieces follow each other without pause";
        EXPECT_EQ(window->m_nFrameLen, static_cast<int>(c.n + 2));
        EXPECT_EQ(window->LastMessage(), SUCCESS);
    }
}

TEST_F(FrameTransfer, LengthFieldIsUnsigned)
{
    // Read as a signed 16-bit number this length would be negative; the frame must be 32768 + 2 =
    // 32770 bytes.
    window->CarryImage(FrameText(0x8000));
    Arm();
    window->OnTimer();
    EXPECT_EQ(window->m_nFrameLen, 32770);
    ASSERT_EQ(bootloader.frames.size(), 1u);
    EXPECT_EQ(bootloader.frames[0].size(), 32770u);
}

TEST_F(FrameTransfer, CarriedImageArrivesWholeOneFramePerTick)
{
    Arm();
    EXPECT_EQ(window->RunTransfer(), 307);

    std::string received;
    for (const std::string& f : bootloader.frames)
        received += f;
    EXPECT_EQ(received, CarriedImage());

    ASSERT_EQ(window->messages.size(), 1u);
    const ShownMessage& end = window->messages[0];
    EXPECT_EQ(end.text, SUCCESS);
    EXPECT_EQ(end.style, MB_OK);
    EXPECT_EQ(end.state, TS_IDLE) << "idle before the box opens";
    EXPECT_TRUE(end.portOpen) << "the port is released when the box closes";
    EXPECT_TRUE(window->IsIdle());
    EXPECT_EQ(window->m_nFramesSent, 307);
    EXPECT_EQ(window->m_nBytesSent, 46524);

    // Progress covers the accepted frames: 0 at arming, 0 on the first frame, 99 on the last.
    const std::vector<int>& p = window->progress;
    // One entry for arming, one for each of the 307 frames and one for the return to idle.
    ASSERT_EQ(p.size(), 1u + 307u + 1u);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[307], 99);
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 99);
    // Leaves out the last entry, the reset to 0, which would break the order.
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end() - 1));
    EXPECT_EQ(p.back(), 0);
    EXPECT_EQ(window->refreshes, 307);

    // Each frame starts one tick after the one before.
    std::vector<vplat::Time> starts;
    for (const auto& w : FrameWrites())
        if (starts.empty() || w.at != starts.back())
            starts.push_back(w.at);
    ASSERT_EQ(starts.size(), 307u);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 10u) << "frame " << i;

    size_t nWrites = vplat::Writes("COM3").size();
    window->OnTimer();
    EXPECT_EQ(vplat::Writes("COM3").size(), nWrites) << "nothing after the end";
}

TEST_F(FrameTransfer, RefusalsInARow)
{
    std::string image;
    for (int i = 0; i < 12; ++i)
        image += FrameText(274);
    // The answer function gets the frame's index and the number of earlier tries of that frame,
    // both from 0; 0x11 accepts, while 0x13 and 0x00 both refuse. The fourth refusal in a row ends
    // the update, and an acceptance starts the count again: the last case has 20 refusals spread
    // over ten frames before the four that matter. Ten accepted frames of 276 bytes give the 2760
    // in the message.
    struct {
        const char* why;
        std::function<int(int, int)> answer;
        std::string message;
        size_t framesSent;  // on the wire, repeats included
    } const cases[] = {
        {"three refusals of each frame, then acceptance", [](int, int t) { return t < 3 ? 0x13 : 0x11; }, SUCCESS,
         12 * 4},
        {"the fourth refusal after ten accepted frames", [](int f, int) { return f < 10 ? 0x11 : 0x00; },
         "Firmware update failed.\r\nData send = 2760. Frames sent = 10", 10 + 4},
        {"refusals of earlier frames count nowhere", [](int f, int t) { return f < 10 ? (t < 2 ? 0x13 : 0x11) : 0x13; },
         "Firmware update failed.\r\nData send = 2760. Frames sent = 10", 30 + 4},
    };
    for (const auto& c : cases) {
        Fresh();
        window->CarryImage(image);
        bootloader.answer = c.answer;
        Arm();
        window->RunTransfer();
        EXPECT_EQ(window->LastMessage(), c.message) << c.why;
        EXPECT_EQ(bootloader.frames.size(), c.framesSent) << c.why;
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
}

TEST_F(FrameTransfer, SilenceFailsAfter8000Ms)
{
    bootloader.answer = [](int, int) { return -1; };
    Arm();
    // A single tick spans the whole wait for the answer.
    EXPECT_EQ(window->RunTransfer(), 1);
    ASSERT_EQ(window->messages.size(), 1u);
    EXPECT_EQ(window->messages[0].text, SILENT);
    EXPECT_EQ(window->messages[0].at - FrameWrites().back().at, 8000u);
    EXPECT_EQ(window->progress, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(window->IsIdle());
}

TEST_F(FrameTransfer, LateAnswersAndNoiseAreDrainedBeforeTheNextFrame)
{
    // Each frame is refused at once and accepted 4 ms later, as though the instrument changed its
    // mind; the acceptance must not be taken for the answer to the repeat.
    std::string image = FrameText(18) + FrameText(18);
    window->CarryImage(image);
    bootloader.answer = [this](int, int) {
        // The next tick comes 10 ms after the last, so this acceptance is already waiting when the
        // repeat goes out. Were it not discarded first, it would count as the answer to the
        // repeat; as it is, all tries are refused and no frame is counted.
        bootloader.Send("\x11", vplat::Now() + 4);
        return 0x13;
    };
    Arm();
    window->RunTransfer();
    EXPECT_EQ(window->LastMessage(), "Firmware update failed.\r\nData send = 0. Frames sent = 0");
}

TEST_F(FrameTransfer, FrameThatDoesNotGoOutWholeEndsTheUpdateAtOnce)
{
    struct {
        const char* why;
        void (*spoil)(TestBootloader& bootloader);
    } const cases[] = {
        {"the device stops taking data", [](TestBootloader& b) { b.StopTakingAt(vplat::Now()); }},
        {"the write fails", [](TestBootloader&) { vplat::Fail(vplat::Call::WriteFile); }},
    };
    for (const auto& c : cases) {
        Fresh();
        Arm();
        // Three good frames first, so the failure strikes a transfer that is under way and still
        // armed.
        window->RunTransfer(3);
        c.spoil(bootloader);
        vplat::Time start = vplat::Now();
        int nWriteCalls = vplat::CallCount(vplat::Call::WriteFile);
        window->RunTransfer();
        EXPECT_EQ(window->LastMessage(), SILENT) << c.why;
        EXPECT_EQ(window->m_nOutcome, UO_FAILED) << c.why;
        EXPECT_EQ(bootloader.frames.size(), 3u) << c.why;
        // Far below the 8000 ms that waiting for an answer would take.
        EXPECT_LT(vplat::Now() - start, 1100u) << c.why << ": the end waited for an answer";
        EXPECT_EQ(vplat::CallCount(vplat::Call::WriteFile) - nWriteCalls, 1) << c.why << ": pieces after the failed one";
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
}

TEST_F(FrameTransfer, TicksOutsideARunningTransferChangeNothing)
{
    window->CarryImage(FrameText(18));
    Arm();
    // The states are set by hand while the port is open and a frame is due, so only the state can
    // hold the tick back. A tick that comes while another has a frame in flight must not send a
    // second one.
    for (int state : {TS_IDLE, TS_IN_FLIGHT}) {
        window->m_nState = state;
        window->OnTimer();
        EXPECT_EQ(window->m_nState, state);
        EXPECT_TRUE(FrameWrites().empty());
    }
}

TEST_F(FrameTransfer, ResetToIdleWithoutAPortOnlyRestoresTheWindow)
{
    window->ResetToIdle();
    // The second call shows that the reset may be repeated; each one writes the idle status again.
    window->ResetToIdle();
    EXPECT_TRUE(window->IsIdle());
    EXPECT_EQ(window->statuses, (std::vector<std::string>{IDLE_STATUS_TEXT, IDLE_STATUS_TEXT}));
}

TEST_F(FrameTransfer, CloseRequest)
{
    EXPECT_TRUE(window->RequestClose()) << "no transfer: no question";
    EXPECT_TRUE(window->messages.empty());

    Fresh();
    Arm();
    window->answers = {IDNO};
    // A No leaves the transfer armed and the port held, so ticks can go on from where they were.
    EXPECT_FALSE(window->RequestClose());
    ASSERT_EQ(window->messages.size(), 1u);
    EXPECT_EQ(window->messages[0].text, CLOSE_QUESTION);
    EXPECT_EQ(window->messages[0].style, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(window->m_nState, TS_SEND_NEXT);
    EXPECT_NE(window->m_pPort, nullptr);

    window->answers = {IDYES};
    // After a Yes the engine is already idle when RequestClose returns, so a timer tick that still
    // comes in finds nothing to send.
    EXPECT_TRUE(window->RequestClose());
    EXPECT_TRUE(window->IsIdle());
    window->OnTimer();
    EXPECT_TRUE(FrameWrites().empty()) << "no tick drives a transfer whose port is gone";
}

}  // namespace
