// recovery_virtual_test.cpp: updates cut short at each point, in each way that the virtual clock
// allows (Ctrl-C answered Yes, the line hung up, the instrument going silent), then run again on
// the same simulated instrument: the whole image arrives and the instrument reports 3.01. Each
// against an instrument that drops a frame cut off in the middle when its line is opened again,
// and one that goes on counting it, as a bootloader that kept its power does.
#include "carried_image.h"
#include "fake_window.h"
#include "recovery_points.h"
#include "sim_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace {

const char* const SUCCESS = "ZR614 firmware updated to version 3.01";

enum class EWay { CtrlCYes, HangUp, Silence };

struct SWay {
    EWay way;
    const char* pszName;
};

const SWay WAYS[] = {{EWay::CtrlCYes, "CtrlCYes"}, {EWay::HangUp, "HangUp"}, {EWay::Silence, "Silence"}};

struct SInstrumentKind {
    bool bKeepsPartialFrame;
    const char* pszName;
};

const SInstrumentKind INSTRUMENTS[] = {{false, "DropsPartialFrame"}, {true, "KeepsPartialFrame"}};

// The simulated instrument's line, which a case may hang up or silence in the middle of the
// dialogue; the instrument's own faults cover the frames.
class CRecoveryLine : public vplat::Peer {
public:
    explicit CRecoveryLine(const zr614::Options& options) : m_instrument(options) {}

    void HangUpNow() { m_hangUp = vplat::Now(); }
    // The line is unplugged once nBytes more bytes of the host have reached the instrument.
    void HangUpAfter(size_t nBytes) { m_nBytesBeforeHangUp = nBytes; }
    // The instrument neither answers nor listens any more.
    void SilenceNow() { m_bSilent = true; }
    // The line is opened again: unplugged and plugged in again, or the instrument restarted.
    void StartSession()
    {
        m_hangUp = vplat::NEVER;
        m_bSilent = false;
        m_instrument.StartSession(vplat::Now());
    }
    zr614::Report GetReport() const { return m_instrument.GetReport(); }

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override
    {
        if (m_nBytesBeforeHangUp != NO_HANG_UP) {
            n = std::min(n, m_nBytesBeforeHangUp);
            m_nBytesBeforeHangUp -= n;
            if (m_nBytesBeforeHangUp == 0) {
                m_nBytesBeforeHangUp = NO_HANG_UP;
                m_hangUp = at;
            }
        }
        if (!m_bSilent && n > 0)
            m_instrument.HostWrote(pData, n, at);
    }
    vplat::Time NextByteTime() override { return m_bSilent ? vplat::NEVER : m_instrument.NextByteTime(); }
    BYTE TakeByte() override { return m_instrument.TakeByte(); }
    vplat::Time HangUpTime() override { return std::min(m_hangUp, m_instrument.HangUpTime()); }

private:
    static const size_t NO_HANG_UP = ~static_cast<size_t>(0);

    zr614::SimPeer m_instrument;
    vplat::Time m_hangUp = vplat::NEVER;
    bool m_bSilent = false;
    size_t m_nBytesBeforeHangUp = NO_HANG_UP;
};

// What pelmora-cli does on Ctrl-C before the transfer runs: the program ends, and with it the
// engine, whose port the system closes.
struct SProgramEnded {};

// A front end that acts when the engine shows the status text `trigger`.
class CInterruptingWindow : public FakeWindow {
public:
    std::string trigger;
    std::function<void()> action;

protected:
    void ShowStatus(const char* pszText) override
    {
        FakeWindow::ShowStatus(pszText);
        if (action && trigger == pszText)
            action();
    }
};

// The answer to a wake-up, on a port of its own.
std::string WakeUpAnswer()
{
    CSerialPort port;
    if (!port.Open("COM3", 921600, 2000))
        return "the port did not open";
    port.SetTimeouts(100);
    port.Write("\r\n", 2);
    std::string answer;
    BYTE by;
    while (answer.find('\n') == std::string::npos && port.Read(&by, 1))
        answer += static_cast<char>(by);
    return answer;
}

class Recovery : public ::testing::TestWithParam<std::tuple<SInterruptPoint, SWay, SInstrumentKind>> {};

TEST_P(Recovery, InterruptedUpdateIsFinishedByTheNextOne)
{
    const SInterruptPoint& point = std::get<0>(GetParam());
    const EWay way = std::get<1>(GetParam()).way;
    const int nFrames = point.nFramesBefore;
    vplat::Reset();
    zr614::Options options;
    options.keepPartialFrame = std::get<2>(GetParam()).bKeepsPartialFrame;
    if (nFrames >= 0 && way == EWay::HangUp)
        options.hangUpAtFrame = static_cast<unsigned>(nFrames) + 1;
    if (nFrames >= 0 && way == EWay::Silence)
        options.silentAtFrame = static_cast<unsigned>(nFrames) + 1;
    CRecoveryLine line(options);
    vplat::Attach("COM3", &line);

    auto first = std::make_unique<CInterruptingWindow>();
    if (nFrames < 0) {
        first->trigger = point.pszStatus;
        first->action = [way, &line] {
            if (way == EWay::CtrlCYes)
                throw SProgramEnded();
            if (way == EWay::HangUp)
                line.HangUpNow();
            else
                line.SilenceNow();
        };
        try {
            first->OnDownload();
            EXPECT_NE(first->m_nState, TS_SEND_NEXT) << "the update went on past its interruption";
            first->RunTransfer();
        } catch (const SProgramEnded&) {
        }
    } else {
        first->OnDownload();
        ASSERT_EQ(first->m_nState, TS_SEND_NEXT) << first->LastMessage();
        if (way == EWay::CtrlCYes) {
            first->RunTransfer(nFrames);
            first->answers = {IDYES};
            EXPECT_TRUE(first->RequestClose());
        }
        first->RunTransfer();
        EXPECT_EQ(first->m_nOutcome, way == EWay::CtrlCYes ? UO_INTERRUPTED : UO_FAILED) << first->LastMessage();
        EXPECT_EQ(line.GetReport().frames, static_cast<unsigned>(nFrames));
    }
    first.reset();
    EXPECT_EQ(vplat::OpenHandles(), 0) << "the first update left its port open";
    EXPECT_NE(line.GetReport().image, zr614::ImageState::Intact) << "the first update was not cut short";

    line.StartSession();
    auto second = std::make_unique<FakeWindow>();
    second->OnDownload();
    EXPECT_EQ(second->m_bBootloaderBranch, !point.bApplicationKept) << second->m_strWakeUpReply;
    second->RunTransfer();
    EXPECT_EQ(second->LastMessage(), SUCCESS);
    EXPECT_EQ(second->m_nOutcome, UO_UPDATED);
    zr614::Report report = line.GetReport();
    EXPECT_EQ(report.image, zr614::ImageState::Intact);
    EXPECT_EQ(report.frames, 307u);

    line.StartSession();
    EXPECT_EQ(WakeUpAnswer(), "ZR614 VER 3.01\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Recovery,
                         ::testing::Combine(::testing::ValuesIn(POINTS), ::testing::ValuesIn(WAYS),
                                            ::testing::ValuesIn(INSTRUMENTS)),
                         [](const ::testing::TestParamInfo<std::tuple<SInterruptPoint, SWay, SInstrumentKind>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).pszName) + "_" +
                                    std::get<1>(caseInfo.param).pszName + "_" + std::get<2>(caseInfo.param).pszName;
                         });

// The wire length of frame nFrame (from 0) of the carried image.
size_t CarriedFrameLength(int nFrame)
{
    const std::vector<uint8_t>& image = zr614::CarriedImage();
    size_t nAt = 0;
    for (int i = 0; i < nFrame; ++i)
        nAt += 2 + (static_cast<size_t>(image[nAt]) << 8 | image[nAt + 1]);
    return 2 + (static_cast<size_t>(image[nAt]) << 8 | image[nAt + 1]);
}

// Runs the update again and again, each run on the line opened again, until it succeeds; the
// number of runs, 0 when none did.
int RunsUntilUpdated(CRecoveryLine& line)
{
    const int MOST_RUNS = 300;
    vplat::Attach("COM3", &line);
    for (int nRun = 1; nRun <= MOST_RUNS; ++nRun) {
        line.StartSession();
        FakeWindow window;
        window.OnDownload();
        window.RunTransfer();
        if (window.m_nOutcome == UO_UPDATED)
            return nRun;
        if (window.LastMessage() != "ZR614 did not respond. Make sure unit is turned on")
            ADD_FAILURE() << "run " << nRun << " ended with " << window.LastMessage();
    }
    return 0;
}

// The line unplugged in the middle of a frame (the updater killed there does the same): an
// instrument that drops the frame is updated by the next run; one that goes on counting it takes
// each run's wake-up, two bytes, for the rest of that frame and answers none of them, until the
// frame is whole. A power cycle instead brings it up in its bootloader, and one run updates it.
TEST(Recovery, AFrameCutOffInTheMiddle)
{
    const size_t SENT_OF_FRAME = 8;  // two of the 4-byte writes
    for (const SInterruptPoint& point : POINTS) {
        if (point.nFramesBefore < 0)
            continue;
        for (const SInstrumentKind& kind : INSTRUMENTS) {
            for (bool bPowerCycle : {false, true}) {
                SCOPED_TRACE(std::string(point.pszName) + " " + kind.pszName + (bPowerCycle ? ", power cycle" : ""));
                vplat::Reset();
                zr614::Options options;
                options.keepPartialFrame = kind.bKeepsPartialFrame;
                CRecoveryLine line(options);
                vplat::Attach("COM3", &line);
                {
                    FakeWindow first;
                    first.OnDownload();
                    ASSERT_EQ(first.m_nState, TS_SEND_NEXT) << first.LastMessage();
                    first.RunTransfer(point.nFramesBefore);
                    line.HangUpAfter(SENT_OF_FRAME);
                    first.RunTransfer();
                    EXPECT_EQ(first.m_nOutcome, UO_FAILED) << first.LastMessage();
                }
                EXPECT_EQ(line.GetReport().frames, static_cast<unsigned>(point.nFramesBefore));

                zr614::Options powerCycled = options;
                powerCycled.startInBootloader = true;
                CRecoveryLine afterPowerCycle(powerCycled);
                CRecoveryLine& next = bPowerCycle ? afterPowerCycle : line;
                size_t nLeft = CarriedFrameLength(point.nFramesBefore) - SENT_OF_FRAME;
                int nExpectedRuns = kind.bKeepsPartialFrame && !bPowerCycle ? static_cast<int>((nLeft + 1) / 2) + 1 : 1;
                EXPECT_EQ(RunsUntilUpdated(next), nExpectedRuns);
                EXPECT_EQ(next.GetReport().image, zr614::ImageState::Intact);
            }
        }
    }
}

}  // namespace
