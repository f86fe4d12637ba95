// version_confirmation_test.cpp: ConfirmVersion, the wake-ups after an update that show which version the instrument now runs.
#include "fake_window.h"
#include "sim_peer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A front end that asks for the proof, as pelmora-cli --confirm does: before the port is closed.
class ConfirmingWindow : public FakeWindow {
public:
    vplat::Time confirmedAt = vplat::NEVER;

protected:
    void ResetToIdle() override
    {
        ConfirmVersion();
        confirmedAt = vplat::Now();
        FakeWindow::ResetToIdle();
    }
};

// What the host wrote after the last frame's write, and when the first of it went out.
struct SAfterImage {
    std::string bytes;
    vplat::Time firstAt = vplat::NEVER;
    vplat::Time lastFrameAt = vplat::NEVER;
};

SAfterImage WrittenAfterTheImage(int nImageLen)
{
    SAfterImage after;
    long nFrameBytes = 0;
    bool bBeforeTheImage = true;
    for (const vplat::WriteRecord& write : vplat::Writes("COM3")) {
        if (after.lastFrameAt == vplat::NEVER) {
            // The frames go out in pieces of 4 bytes; the dialogue before them byte by byte,
            // ending with the restart command's LF.
            if (bBeforeTheImage) {
                bBeforeTheImage = !(write.bytes.size() > 1);
                if (bBeforeTheImage)
                    continue;
            }
            nFrameBytes += static_cast<long>(write.bytes.size());
            if (nFrameBytes >= nImageLen)
                after.lastFrameAt = write.at;
            continue;
        }
        if (after.firstAt == vplat::NEVER)
            after.firstAt = write.at;
        after.bytes += write.bytes;
    }
    return after;
}

struct SConfirmCase {
    const char* why;
    std::function<void(zr614::Options&)> instrument;
    int nConfirmation;
    const char* version;  // as the instrument sent it, for VC_CONFIRMED and VC_OTHER_VERSION
};

TEST(VersionConfirmation, TellsWhatTheApplicationReportsAfterTheImage)
{
    const SConfirmCase cases[] = {
        {"the new version", [](zr614::Options&) {}, VC_CONFIRMED, "3.01"},
        {"the bootloader's branch", [](zr614::Options& o) { o.startInBootloader = true; }, VC_CONFIRMED, "3.01"},
        {"another version", [](zr614::Options& o) { o.versionAfterImage = "3.00"; }, VC_OTHER_VERSION, "3.00"},
        // Decided on the text as it is shown: two spellings of 3.01 are 3.01, and what rounds to
        // 3.01 in two decimals or in single precision is not.
        {"3.01 with a trailing zero", [](zr614::Options& o) { o.versionAfterImage = "3.010"; }, VC_CONFIRMED, "3.010"},
        {"3.01 with an exponent", [](zr614::Options& o) { o.versionAfterImage = "+0.301e1"; }, VC_CONFIRMED,
         "+0.301e1"},
        {"a version that rounds to 3.01", [](zr614::Options& o) { o.versionAfterImage = "3.009"; }, VC_OTHER_VERSION,
         "3.009"},
        {"a version that reads as 3.01 in single precision",
         [](zr614::Options& o) { o.versionAfterImage = "3.0100001"; }, VC_OTHER_VERSION, "3.0100001"},
        {"3.1, which is not 3.10 only in its digits", [](zr614::Options& o) { o.versionAfterImage = "3.1"; },
         VC_OTHER_VERSION, "3.1"},
        {"an answer without a version", [](zr614::Options& o) { o.versionAfterImage = "unknown"; }, VC_NO_VERSION,
         ""},
        {"garbage after VER", [](zr614::Options& o) { o.versionAfterImage = "\x1b[2J.e5"; }, VC_NO_VERSION, ""},
        {"no application after the image", [](zr614::Options& o) { o.silentAfterImage = true; }, VC_NO_ANSWER, ""},
        {"an application that is slow to come up", [](zr614::Options& o) { o.applicationStartMs = 8000; },
         VC_CONFIRMED, "3.01"},
        {"an application that comes up after the wait", [](zr614::Options& o) { o.applicationStartMs = 12000; },
         VC_NO_ANSWER, ""},
    };
    for (const SConfirmCase& c : cases) {
        vplat::Reset();
        zr614::Options options;
        c.instrument(options);
        zr614::SimPeer instrument(options);
        vplat::Attach("COM3", &instrument);
        auto window = std::make_unique<ConfirmingWindow>();
        window->OnDownload();
        window->RunTransfer();
        ASSERT_EQ(window->m_nOutcome, UO_UPDATED) << c.why;
        EXPECT_EQ(window->m_nConfirmation, c.nConfirmation) << c.why;
        EXPECT_EQ(std::string(window->m_strConfirmedVersion), c.version) << c.why;
        EXPECT_EQ(std::string(window->View().outcome.strConfirmedVersion), c.version) << c.why;
        EXPECT_EQ(window->m_strConfirmReply.IsEmpty(), c.nConfirmation == VC_NO_ANSWER) << c.why;

        SAfterImage after = WrittenAfterTheImage(window->m_nImageLen);
        ASSERT_FALSE(after.bytes.empty()) << c.why;
        EXPECT_EQ(after.bytes.find_first_not_of("\r\n"), std::string::npos) << c.why << ": only wake-ups";
        EXPECT_EQ(after.bytes.size() % 2, 0u) << c.why;
        EXPECT_EQ(after.bytes.find("\n\n"), std::string::npos) << c.why;
        // A wake-up that reached the bootloader before the application would be frame data.
        EXPECT_GE(after.firstAt - after.lastFrameAt, 2000u) << c.why;
        // Bounded: the wait for a silent instrument ends at its limit, give or take a drain.
        EXPECT_LE(window->confirmedAt - after.lastFrameAt, CONFIRM_LIMIT_MS + 100) << c.why;
        EXPECT_EQ(instrument.GetReport().image, zr614::ImageState::Intact) << c.why;
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
}

TEST(VersionConfirmation, AsksNothingAfterAnUpdateThatDidNotEndWithTheImage)
{
    const std::function<void(zr614::Options&)> faults[] = {
        [](zr614::Options& o) { o.silentAtFrame = 9; },
        [](zr614::Options& o) { o.noReady = true; },
        [](zr614::Options& o) { o.versionText = "2.50"; },
    };
    for (const auto& fault : faults) {
        vplat::Reset();
        zr614::Options options;
        fault(options);
        zr614::SimPeer instrument(options);
        vplat::Attach("COM3", &instrument);
        auto window = std::make_unique<ConfirmingWindow>();
        window->OnDownload();
        window->RunTransfer();
        size_t nWrites = vplat::Writes("COM3").size();
        ASSERT_NE(window->m_nOutcome, UO_UPDATED);
        EXPECT_EQ(window->m_nConfirmation, VC_NOT_ASKED);
        EXPECT_EQ(vplat::Writes("COM3").size(), nWrites);
        EXPECT_TRUE(window->IsIdle());
    }
}

TEST(VersionConfirmation, EachPressForgetsTheLastConfirmation)
{
    vplat::Reset();
    zr614::SimPeer instrument;
    vplat::Attach("COM3", &instrument);
    auto window = std::make_unique<ConfirmingWindow>();
    window->OnDownload();
    window->RunTransfer();
    ASSERT_EQ(window->m_nConfirmation, VC_CONFIRMED);
    window->port = 9;  // nothing there: the open fails
    window->OnDownload();
    EXPECT_EQ(window->m_nConfirmation, VC_NOT_ASKED);
    EXPECT_TRUE(window->m_strConfirmReply.IsEmpty());
}

}  // namespace
