// fault_soak_test.cpp: thousands of consecutive updates through one engine on the virtual clock,
// each against the simulated instrument with a fault drawn at random; each must end with its
// fault's message and the engine idle, and the run must not grow in handles or memory.
#include "fake_window.h"
#include "sim_peer.h"
#include "soak_scenarios.h"
#include "virtual_platform.h"

#include "firmware_text.h"

#include <dirent.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

// Present when the program runs under AddressSanitizer, which keeps the heap itself.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

const int UPDATES = 3000;
const int WARM_UP_UPDATES = 300;
// Every this many updates the whole carried image goes; the others send its first few frames.
const int WHOLE_IMAGE_EVERY = 150;
const unsigned MOST_FRAMES_OF_A_SHORT_IMAGE = 12;
const unsigned SEED = 614;
// What the heap may differ by between the end of the warm-up and the end of the run: the
// allocator's own bookkeeping, never a per-update growth (which would be hundreds of kilobytes).
const long long HEAP_SLACK_BYTES = 64 * 1024;
const int TICKS_PER_UPDATE_LIMIT = 4 * 307 + 1;

long long HeapInUse()
{
    if (__sanitizer_get_current_allocated_bytes)
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

int OpenFileDescriptors()
{
    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir)
        return -1;
    int nCount = 0;
    while (readdir(pDir))
        ++nCount;
    closedir(pDir);
    return nCount;
}

// The first nFrames frames of the carried image as image text, and where each frame begins.
std::string ImageText(unsigned nFrames, std::vector<size_t>& offsets)
{
    static const std::string carried(g_achFirmwareText, g_nFirmwareTextSize);
    offsets.assign(1, 0);
    size_t nAt = 0;
    while (offsets.size() <= nFrames && 2 * nAt + 4 <= carried.size()) {
        size_t nLength = std::stoul(carried.substr(2 * nAt, 4), nullptr, 16);
        nAt += 2 + nLength;
        offsets.push_back(nAt);
    }
    return carried.substr(0, 2 * nAt);
}

class FaultSoak : public ::testing::Test {
protected:
    void SetUp() override { m_pWindow = std::make_unique<FakeWindow>(); }

    // One press of Download and the ticks that follow, on a line set up afresh.
    void RunUpdate(const SSoakScenario& scenario, const std::string& strImageText)
    {
        FakeWindow& window = *m_pWindow;
        window.messages.clear();
        window.statuses.clear();
        window.progress.clear();
        window.answers.assign(1, scenario.bAnswerYes ? IDYES : IDNO);

        vplat::Reset(m_dwTickBase);
        window.CarryImage(strImageText);
        zr614::SimPeer instrument(scenario.instrument);
        if (scenario.bAttached)
            vplat::Attach("COM3", &instrument);

        window.OnDownload();
        int nTicks = window.RunTransfer(TICKS_PER_UPDATE_LIMIT);
        ASSERT_LT(nTicks, TICKS_PER_UPDATE_LIMIT);
        ASSERT_FALSE(window.messages.empty());
        EXPECT_EQ(window.LastMessage(), scenario.strEndMessage);
        EXPECT_EQ(instrument.GetReport().frames, scenario.nFramesAccepted);
        if (scenario.bSucceeds) {
            EXPECT_EQ(instrument.GetReport().imageBytes, strImageText.size() / 2);
        }

        if (scenario.bAttached) {
            EXPECT_TRUE(window.IsIdle());
        } else {
            // A port that failed to open stays, closed, for the next press.
            ASSERT_NE(window.m_pPort, nullptr);
            EXPECT_FALSE(window.m_pPort->IsOpen());
            EXPECT_EQ(window.m_nState, TS_IDLE);
            EXPECT_TRUE(window.downloadEnabled);
        }
        EXPECT_EQ(vplat::OpenHandles(), 0);
        // The tick count goes on from where the update left it, wrapping now and then.
        m_dwTickBase = GetTickCount();
    }

    // The heap between updates, once the line's recording of the last one is dropped.
    long long HeapAtRest()
    {
        vplat::Reset(m_dwTickBase);
        m_pWindow->messages.clear();
        m_pWindow->statuses.clear();
        m_pWindow->progress.clear();
        return HeapInUse();
    }

    std::unique_ptr<FakeWindow> m_pWindow;
    DWORD m_dwTickBase = 0xFFFF0000u;
};

TEST_F(FaultSoak, ThousandsOfUpdatesEachEndWithTheirFaultsMessageAndLeaveNothingBehind)
{
    std::mt19937 random(SEED);
    long long nHeapAfterWarmUp = 0;
    int nDescriptorsAfterWarmUp = 0;
    for (int nUpdate = 1; nUpdate <= UPDATES; ++nUpdate) {
        unsigned nFrames = nUpdate % WHOLE_IMAGE_EVERY == 0
                               ? 307
                               : std::uniform_int_distribution<unsigned>(1, MOST_FRAMES_OF_A_SHORT_IMAGE)(random);
        std::vector<size_t> offsets;
        std::string strImageText = ImageText(nFrames, offsets);
        SSoakScenario scenario = DrawScenario(random, offsets);
        SCOPED_TRACE("update " + std::to_string(nUpdate) + ": " + scenario.strDescription);
        ASSERT_NO_FATAL_FAILURE(RunUpdate(scenario, strImageText));
        if (HasFailure())
            return;
        if (nUpdate == WARM_UP_UPDATES) {
            nHeapAfterWarmUp = HeapAtRest();
            nDescriptorsAfterWarmUp = OpenFileDescriptors();
        }
    }
    EXPECT_LE(HeapAtRest() - nHeapAfterWarmUp, HEAP_SLACK_BYTES);
    EXPECT_EQ(OpenFileDescriptors(), nDescriptorsAfterWarmUp);
}

}  // namespace
