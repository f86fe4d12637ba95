// bounded_drain_test.cpp: discarding pending input ends within DRAIN_LIMIT_MS, wherever it happens.
#include "fake_window.h"
#include "test_bootloader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A bootloader that, from streamFrom on, also sends a reading of 11 bytes every 1.5 ms, never
// leaving the line quiet for the 2 ms that end a drain, for two minutes.
class CChattyBootloader : public TestBootloader {
public:
    static const vplat::Time STREAM_MS = 120000;
    vplat::Time streamFrom = vplat::NEVER;

    vplat::Time NextByteTime() override { return std::min(TestBootloader::NextByteTime(), StreamByteTime()); }

    BYTE TakeByte() override
    {
        if (TestBootloader::NextByteTime() <= StreamByteTime())
            return TestBootloader::TakeByte();
        BYTE by = static_cast<BYTE>(READING[m_nByte]);
        if (++m_nByte == sizeof READING - 1) {
            m_nByte = 0;
            ++m_nReading;
        }
        return by;
    }

private:
    static constexpr const char READING[] = "+0012.345\r\n";

    vplat::Time StreamByteTime() const
    {
        if (streamFrom == vplat::NEVER)
            return vplat::NEVER;
        vplat::Time at = streamFrom + m_nReading * 3 / 2;
        return at < streamFrom + STREAM_MS ? at : vplat::NEVER;
    }

    vplat::Time m_nReading = 0;
    size_t m_nByte = 0;
};

// What the drain may take beyond its limit: its last read, the start of a tick, and a step of the
// tick count that the limit is measured on.
const vplat::Time DRAIN_SLACK_MS = 12 + vplat::TICK_STEP_MS;

// Once the drains are bounded, the readings reach the answers and refuse the first frame.
const char* const READINGS_REFUSE = "Firmware update failed.\r\nData send = 0. Frames sent = 0";

struct SDrainCase {
    const char* why;
    // Makes the readings start at the point of the case.
    std::function<void(CChattyBootloader&)> arrange;
    // The write that follows the drain, among all writes.
    std::function<size_t(const std::vector<vplat::WriteRecord>& writes, vplat::Time streamFrom)> nextWrite;
    const char* endMessage;
};

size_t FirstWriteAfter(const std::vector<vplat::WriteRecord>& writes, vplat::Time at)
{
    size_t i = 0;
    while (i < writes.size() && writes[i].at <= at)
        ++i;
    return i;
}

TEST(BoundedDrain, EndsWithinItsLimitAndTheUpdateGoesOn)
{
    const SDrainCase cases[] = {
        {"before the wake-up", [](CChattyBootloader& p) { p.streamFrom = 0; }, FirstWriteAfter, READINGS_REFUSE},
        {"after the wake-up reply",
         [](CChattyBootloader& p) {
             p.OnWrite([&p](vplat::ScriptedPeer&, const std::string& written, vplat::Time at) {
                 if (written == "\n")
                     p.streamFrom = at + 1;  // with the reply, right behind it
             });
         },
         FirstWriteAfter, READINGS_REFUSE},
        {"before a frame",
         [](CChattyBootloader& p) {
             p.answer = [&p](int nFrame, int) {
                 if (nFrame == 0)
                     p.streamFrom = vplat::Now() + 2;  // right behind the answer to the first frame
                 return 0x11;
             };
         },
         FirstWriteAfter, "Firmware update failed.\r\nData send = 276. Frames sent = 1"},
    };
    for (const SDrainCase& c : cases) {
        vplat::Reset();
        CChattyBootloader bootloader;
        c.arrange(bootloader);
        vplat::Attach("COM3", &bootloader);
        auto window = std::make_unique<FakeWindow>();
        window->OnDownload();
        window->RunTransfer();

        const std::vector<vplat::WriteRecord>& writes = vplat::Writes("COM3");
        size_t nNext = c.nextWrite(writes, bootloader.streamFrom);
        ASSERT_LT(nNext, writes.size()) << c.why;
        vplat::Time drained = writes[nNext].at - bootloader.streamFrom;
        EXPECT_GE(drained, DRAIN_LIMIT_MS) << c.why;
        EXPECT_LE(drained, DRAIN_LIMIT_MS + DRAIN_SLACK_MS) << c.why;
        EXPECT_EQ(window->LastMessage(), c.endMessage) << c.why;
        EXPECT_LT(vplat::Now(), 40000u) << c.why << ": the readings held the update";
        EXPECT_TRUE(window->IsIdle()) << c.why;
    }
}

}  // namespace
