// recovery_virtual_test.cpp: updates cut short at each point, in each way that the virtual clock
// allows (Ctrl-C answered Yes, the line hung up, the instrument going silent), then run again on
// the same simulated instrument: the whole image arrives and the instrument reports 3.01.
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

// The simulated instrument's line, which a case may hang up or silence in the middle of the
// dialogue; the instrument's own faults cover the frames.
class CRecoveryLine : public vplat::Peer {
public:
    explicit CRecoveryLine(const zr614::Options& options) : m_instrument(options) {}

    void HangUpNow() { m_hangUp = vplat::Now(); }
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
        if (!m_bSilent)
            m_instrument.HostWrote(pData, n, at);
    }
    vplat::Time NextByteTime() override { return m_bSilent ? vplat::NEVER : m_instrument.NextByteTime(); }
    BYTE TakeByte() override { return m_instrument.TakeByte(); }
    vplat::Time HangUpTime() override { return std::min(m_hangUp, m_instrument.HangUpTime()); }

private:
    zr614::SimPeer m_instrument;
    vplat::Time m_hangUp = vplat::NEVER;
    bool m_bSilent = false;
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

class Recovery : public ::testing::TestWithParam<std::tuple<SInterruptPoint, SWay>> {};

TEST_P(Recovery, InterruptedUpdateIsFinishedByTheNextOne)
{
    const SInterruptPoint& point = std::get<0>(GetParam());
    const EWay way = std::get<1>(GetParam()).way;
    const int nFrames = point.nFramesBefore;
    vplat::Reset();
    zr614::Options options;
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

INSTANTIATE_TEST_SUITE_P(Table, Recovery, ::testing::Combine(::testing::ValuesIn(POINTS), ::testing::ValuesIn(WAYS)),
                         [](const ::testing::TestParamInfo<std::tuple<SInterruptPoint, SWay>>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).pszName) + "_" +
                                    std::get<1>(caseInfo.param).pszName;
                         });

}  // namespace
