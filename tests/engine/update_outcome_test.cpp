// update_outcome_test.cpp: how each update ends in m_nOutcome, what the engine learnt of the instrument, and the view that front ends read of it.
#include "fake_window.h"
#include "sim_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct SOutcomeCase {
    const char* why;
    zr614::Options instrument;
    std::deque<int> answers;
    int nCloseAfterTicks;  // the close request, answered Yes, after this many ticks; -1 never
    int nOutcome;
    const char* reply;     // m_strWakeUpReply
    bool bBootloader;
    bool bVersionKnown;
    const char* version;  // m_strInstrumentVersion
    int nTotalRetries;
};

// The simulated instrument's defaults with one change.
zr614::Options With(std::function<void(zr614::Options&)> change)
{
    zr614::Options options;
    change(options);
    return options;
}

TEST(UpdateOutcome, EveryEndSetsItsOutcome)
{
    const SOutcomeCase cases[] = {
        {"application, updated", zr614::Options(), {}, -1, UO_UPDATED, "ZR614 VER 3.00", false, true, "3.00", 0},
        {"bootloader, updated", With([](zr614::Options& o) { o.startInBootloader = true; }), {}, -1, UO_UPDATED,
         "ZR614 BOOT", true, false, "", 0},
        {"the reply as it came, before upper-casing", With([](zr614::Options& o) { o.versionText = "3.01 rev b"; }), {},
         -1, UO_UPDATED, "ZR614 VER 3.01 rev b", false, true, "3.01", 0},
        {"the version as it came, not as read", With([](zr614::Options& o) { o.versionText = "0.301e1"; }), {}, -1,
         UO_UPDATED, "ZR614 VER 0.301e1", false, true, "0.301e1", 0},
        {"downgrade declined", With([](zr614::Options& o) { o.versionText = "3.10"; }), {IDNO}, -1, UO_DECLINED,
         "ZR614 VER 3.10", false, true, "3.10", 0},
        {"downgrade agreed", With([](zr614::Options& o) { o.versionText = "3.10"; }), {IDYES}, -1, UO_UPDATED,
         "ZR614 VER 3.10", false, true, "3.10", 0},
        {"version too old", With([](zr614::Options& o) { o.versionText = "2.50"; }), {}, -1, UO_FAILED,
         "ZR614 VER 2.50", false, true, "2.50", 0},
        {"short reply", With([](zr614::Options& o) { o.shortReply = true; }), {}, -1, UO_FAILED, "ZR6", false, false, "",
         0},
        {"no ready byte", With([](zr614::Options& o) { o.noReady = true; }), {}, -1, UO_FAILED, "ZR614 VER 3.00", false,
         true, "3.00", 0},
        {"three refusals of one frame, then accepted",
         With([](zr614::Options& o) {
             o.refuseFrame = 5;
             o.refuseTimes = 3;
         }),
         {}, -1, UO_UPDATED, "ZR614 VER 3.00", false, true, "3.00", 3},
        {"four refusals of one frame",
         With([](zr614::Options& o) {
             o.refuseFrame = 5;
             o.refuseTimes = 4;
         }),
         {}, -1, UO_FAILED, "ZR614 VER 3.00", false, true, "3.00", 4},
        {"silent at a frame", With([](zr614::Options& o) { o.silentAtFrame = 9; }), {}, -1, UO_FAILED,
         "ZR614 VER 3.00", false, true, "3.00", 0},
        {"line hung up at a frame", With([](zr614::Options& o) { o.hangUpAtFrame = 9; }), {}, -1, UO_FAILED,
         "ZR614 VER 3.00", false, true, "3.00", 0},
        {"close request answered Yes", zr614::Options(), {IDYES}, 20, UO_INTERRUPTED, "ZR614 VER 3.00", false, true,
         "3.00", 0},
    };
    for (const SOutcomeCase& c : cases) {
        vplat::Reset();
        zr614::SimPeer instrument(c.instrument);
        vplat::Attach("COM3", &instrument);
        auto window = std::make_unique<FakeWindow>();
        window->answers = c.answers;
        window->OnDownload();
        if (c.nCloseAfterTicks >= 0) {
            window->RunTransfer(c.nCloseAfterTicks);
            EXPECT_TRUE(window->RequestClose()) << c.why;
        }
        window->RunTransfer();
        EXPECT_EQ(window->m_nOutcome, c.nOutcome) << c.why << ": " << window->LastMessage();
        EXPECT_EQ(std::string(window->m_strWakeUpReply), c.reply) << c.why;
        EXPECT_EQ(window->m_bBootloaderBranch, c.bBootloader) << c.why;
        EXPECT_EQ(window->m_bVersionKnown, c.bVersionKnown) << c.why;
        EXPECT_EQ(std::string(window->m_strInstrumentVersion), c.version) << c.why;
        EXPECT_EQ(std::string(window->View().outcome.strInstrumentVersion), c.version) << c.why;
        EXPECT_EQ(window->m_nTotalRetries, c.nTotalRetries) << c.why;
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
}

// The stage tells a front end what the instrument may be running once the update has ended: its
// application before the restart command, its bootloader after it.
TEST(UpdateOutcome, ViewTellsHowFarTheDialogueWent)
{
    struct SStageCase {
        const char* why;
        zr614::Options instrument;
        std::deque<int> answers;
        // The instrument is attached to COM3, so 9 makes the open fail before anything is sent.
        DWORD dwPort;
        DialogueStage stage;
    };
    const SStageCase cases[] = {
        {"the port does not open", zr614::Options(), {}, 9, DialogueStage::NothingSent},
        {"short reply", With([](zr614::Options& o) { o.shortReply = true; }), {}, 3, DialogueStage::WakeUpSent},
        {"downgrade declined", With([](zr614::Options& o) { o.versionText = "3.10"; }), {IDNO}, 3,
         DialogueStage::WakeUpSent},
        {"version too old", With([](zr614::Options& o) { o.versionText = "2.50"; }), {}, 3, DialogueStage::WakeUpSent},
        {"application, no ready byte", With([](zr614::Options& o) { o.noReady = true; }), {}, 3,
         DialogueStage::RestartSent},
        {"bootloader, no ready byte",
         With([](zr614::Options& o) {
             // An instrument already in its bootloader needs no restart command, so the dialogue
             // gets as far as the handshake, whereas the application case above stops at
             // RestartSent.
             o.startInBootloader = true;
             o.noReady = true;
         }),
         {}, 3, DialogueStage::HandshakeSent},
        {"application, updated", zr614::Options(), {}, 3, DialogueStage::Transfer},
        {"silent at a frame", With([](zr614::Options& o) { o.silentAtFrame = 9; }), {}, 3, DialogueStage::Transfer},
    };
    for (const SStageCase& c : cases) {
        vplat::Reset();
        zr614::SimPeer instrument(c.instrument);
        vplat::Attach("COM3", &instrument);
        auto window = std::make_unique<FakeWindow>();
        window->answers = c.answers;
        window->port = c.dwPort;
        window->OnDownload();
        window->RunTransfer();
        const SEngineView view = window->View();
        EXPECT_EQ(view.progress.stage, c.stage) << c.why;
        // The state is back to idle while the stage still holds the furthest point reached: ending
        // an update must not clear it.
        EXPECT_EQ(view.progress.nState, TS_IDLE) << c.why;
        EXPECT_EQ(view.progress.nFramesSent, window->m_nFramesSent) << c.why;
        EXPECT_EQ(view.progress.nBytesSent, window->m_nBytesSent) << c.why;
        EXPECT_EQ(view.outcome.nOutcome, window->m_nOutcome) << c.why;
        EXPECT_EQ(std::string(view.outcome.strWakeUpReply), std::string(window->m_strWakeUpReply)) << c.why;
    }
}

TEST(UpdateOutcome, InstrumentThatStopsAnsweringAfterTheDowngradeQuestionFails)
{
    vplat::Reset();
    vplat::ScriptedPeer instrument;
    instrument.OnWrite([](vplat::ScriptedPeer& peer, const std::string&, vplat::Time at) {
        // True for the first wake-up alone: Written() grows with every byte the host sends, so
        // later wake-ups get no reply. Version 3.10 makes the engine ask about a downgrade, and
        // the silence meets it after the Yes.
        if (peer.Written() == "\r\n")
            peer.Send("ZR614 VER 3.10\r\n", at + 1);
    });
    vplat::Attach("COM3", &instrument);
    auto window = std::make_unique<FakeWindow>();
    window->answers = {IDYES};
    window->OnDownload();
    // No RunTransfer comes before this check: the update has to fail inside OnDownload.
    EXPECT_EQ(window->LastMessage(), "ZR614 stopped responding. Make sure unit is turned on.");
    EXPECT_EQ(window->m_nOutcome, UO_FAILED);
}

TEST(UpdateOutcome, TransferThatEndsUnderTheCloseQuestionStaysUpdated)
{
    vplat::Reset();
    zr614::SimPeer instrument;
    vplat::Attach("COM3", &instrument);
    auto window = std::make_unique<FakeWindow>();
    window->OnDownload();
    window->RunTransfer(10);
    // Runs the transfer to its end while the close question is still open, so the Yes arrives
    // after the update is complete. The hook must be in place before RequestClose. The outcome
    // must then stay UO_UPDATED and not turn into UO_INTERRUPTED.
    window->whileAsking = [&window] { window->RunTransfer(); };
    window->answers = {IDYES};
    EXPECT_TRUE(window->RequestClose());
    EXPECT_EQ(window->m_nOutcome, UO_UPDATED);
    EXPECT_EQ(instrument.GetReport().image, zr614::ImageState::Intact);
    EXPECT_TRUE(window->IsIdle());
}

TEST(UpdateOutcome, EachPressStartsAfresh)
{
    vplat::Reset();
    zr614::Options options;
    // Two refusals are few enough for the update to succeed, yet leave a retry count of 2 for the
    // next press to clear.
    options.refuseFrame = 2;
    options.refuseTimes = 2;
    zr614::SimPeer instrument(options);
    vplat::Attach("COM3", &instrument);
    auto window = std::make_unique<FakeWindow>();
    window->OnDownload();
    window->RunTransfer();
    ASSERT_EQ(window->m_nOutcome, UO_UPDATED);
    ASSERT_EQ(window->m_nTotalRetries, 2);

    window->port = 9;  // nothing there: the open fails
    window->OnDownload();
    EXPECT_EQ(window->m_nOutcome, UO_NOT_STARTED);
    EXPECT_EQ(window->m_nTotalRetries, 0);
    EXPECT_TRUE(window->m_strWakeUpReply.IsEmpty());
    EXPECT_FALSE(window->m_bVersionKnown);
}

}  // namespace
