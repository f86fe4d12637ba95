// fleet_updater.cpp: one engine per port, each driven by its own 10 ms timer on its own thread.
#include "fleet_updater.h"

#include "console.h"
#include "fleet_screen.h"
#include "line_trace.h"
#include "progress_line.h"
#include "tick_pacer.h"
#include "update_engine.h"
#include "update_outcome.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

const DWORD TIMER_PERIOD_MS = 10;
// How often the main thread looks for Ctrl-C and for the end of the updates.
const DWORD WATCH_PERIOD_MS = 20;
const UINT MESSAGE_TYPE_MASK = 0x0F;

// What every port's update shares with the main thread: nothing of the engine.
struct SFleetControl {
    // Set once the user chose to abandon the running transfers; every transfer stops at its next tick.
    std::atomic<bool> bAbandon{false};
};

class CPortUpdate : public CUpdateEngine {
public:
    CPortUpdate(size_t nIndex, const SPortChoice& port, const SFleetSettings& settings, CFleetScreen& screen,
                SFleetControl& control)
        : m_nIndex(nIndex), m_port(port), m_settings(settings), m_screen(screen), m_control(control),
          m_pacer(TIMER_PERIOD_MS), m_strStatus(IDLE_STATUS_TEXT)
    {
        m_outcome.strPort = static_cast<const char*>(ChoiceName(port));
    }

    bool Transferring() const { return m_bTransferring; }
    bool Finished() const { return m_bFinished; }
    const SUpdateOutcome& Outcome() const { return m_outcome; }

    // Opens the transcript; false when the file cannot be made.
    bool OpenTrace(const std::string& strPath)
    {
        if (!m_trace.Open(strPath))
            return false;
        SetLineObserver(&m_trace);
        return true;
    }

    void Run()
    {
        DWORD dwStart = GetTickCount();
        m_trace.Begin(m_outcome.strPort);
        OnDownload();
        if (m_nState == TS_SEND_NEXT) {
            m_dwTransferStart = GetTickCount();
            m_bTransferring = true;
            while (m_nState != TS_IDLE) {
                if (m_control.bAbandon) {
                    RequestClose();
                    m_outcome.strMessage = "transfer abandoned at the user's request";
                    m_trace.Note("note", m_outcome.strMessage.c_str());
                    break;
                }
                m_pacer.WaitForNextTick();
                OnTimer();
            }
            m_bTransferring = false;
        }
        if (m_bSucceeded)
            m_outcome.outcome = ::Outcome::Updated;
        else if (m_bDeclined)
            m_outcome.outcome = ::Outcome::Declined;
        m_outcome.ulMs = GetTickCount() - dwStart;
        m_bFinished = true;
    }

protected:
    void ShowStatus(const char* pszText) override
    {
        if (m_strStatus == pszText)
            return;
        m_strStatus = pszText;
        m_trace.Note("status", pszText);
        if (m_strStatus != IDLE_STATUS_TEXT)
            m_screen.ShowStatus(m_nIndex, m_strStatus);
    }

    void SetProgressPos(int nPos) override
    {
        if (m_nState != TS_IN_FLIGHT)
            return;
        std::string strBar = FormatProgressBar(nPos);
        std::string strLeft = FormatTimeLeft(m_nBytesSent, m_nImageLen, GetTickCount() - m_dwTransferStart);
        if (!strLeft.empty())
            strBar += "  " + strLeft;
        m_screen.ShowProgress(m_nIndex, strBar);
    }

    void EnableDownloadButton(BOOL) override {}
    void RefreshControls() override {}

    int ShowMessage(const char* pszText, UINT nStyle) override
    {
        bool bQuestion = (nStyle & MESSAGE_TYPE_MASK) == MB_YESNO;
        // The close question was answered for every port at once.
        if (bQuestion && m_control.bAbandon && m_nState == TS_SEND_NEXT) {
            m_trace.Note("answer", "Yes (for all ports)");
            return IDYES;
        }
        m_trace.Note("message", pszText);
        if (!bQuestion) {
            if (m_nImageLen > 0 && m_nOffset >= m_nImageLen)
                m_bSucceeded = true;
            m_outcome.strMessage = OnOneLine(pszText);
            m_screen.ShowMessage(m_nIndex, pszText);
            return IDOK;
        }
        bool bYes = Answer(pszText);
        m_trace.Note("answer", bYes ? "Yes" : "No");
        // Only the downgrade question comes before the transfer: No to it declines the update.
        if (!bYes) {
            m_bDeclined = true;
            m_outcome.strMessage = DeclinedText(pszText);
            m_screen.ShowStatus(m_nIndex, m_outcome.strMessage);
        }
        return bYes ? IDYES : IDNO;
    }

    DWORD GetPortNumber() override { return m_port.dwNumber; }

    CString GetPortName(DWORD dwPort) override
    {
        return m_port.strName.IsEmpty() ? CUpdateEngine::GetPortName(dwPort) : m_port.strName;
    }

    void ReportOpenFailure(DWORD dwPort, const CString& strName) override
    {
        if (m_port.strName.IsEmpty())
            CUpdateEngine::ReportOpenFailure(dwPort, strName);
        else
            ShowMessage(OpenFailureText(strName), MB_OK);
    }

private:
    bool Answer(const char* pszText)
    {
        switch (m_settings.answers) {
        case Answers::Yes:
            m_screen.ShowMessage(m_nIndex, std::string(pszText) + "\r\n[y/n] y (--yes)");
            return true;
        case Answers::No:
            m_screen.ShowMessage(m_nIndex, std::string(pszText) + "\r\n[y/n] n (--no)");
            return false;
        case Answers::Ask:
            break;
        }
        if (!m_settings.bInputIsTerminal) {
            m_screen.ShowMessage(m_nIndex, std::string(pszText) + "\r\n[y/n] n (no terminal to ask on)");
            return false;
        }
        return m_screen.Ask(m_nIndex, pszText, false);
    }

    size_t m_nIndex;
    SPortChoice m_port;
    const SFleetSettings& m_settings;
    CFleetScreen& m_screen;
    SFleetControl& m_control;
    CTickPacer m_pacer;
    CLineTrace m_trace;
    std::string m_strStatus;
    DWORD m_dwTransferStart = 0;
    bool m_bSucceeded = false;
    bool m_bDeclined = false;
    std::atomic<bool> m_bTransferring{false};
    std::atomic<bool> m_bFinished{false};
    SUpdateOutcome m_outcome;
};

// Ctrl-C while transfers run: the close question, once for all of them. True to abandon them.
bool AskToAbandon(const SFleetSettings& settings, CFleetScreen& screen)
{
    const std::string strQuestion = CLOSE_QUESTION_TEXT;
    switch (settings.answers) {
    case Answers::Yes:
        screen.Announce(strQuestion + "\r\n[y/n] y (--yes)");
        return true;
    case Answers::No:
        screen.Announce(strQuestion + "\r\n[y/n] n (--no)");
        return false;
    case Answers::Ask:
        break;
    }
    if (!settings.bInputIsTerminal) {
        screen.Announce(strQuestion + "\r\n[y/n] n (no terminal to ask on)");
        return false;
    }
    // A second Ctrl-C insists on ending the transfers.
    return screen.Ask(CFleetScreen::ALL_PORTS, CLOSE_QUESTION_TEXT, true);
}

}  // namespace

int UpdateFleet(const std::vector<SPortChoice>& ports, const SFleetSettings& settings)
{
    std::vector<std::string> labels;
    for (const SPortChoice& port : ports)
        labels.push_back(static_cast<const char*>(ChoiceName(port)));
    bool bBlock = settings.bOutputIsTerminal && EnableCursorMoves();
    CFleetScreen screen(labels, bBlock, settings.bQuiet);
    SFleetControl control;

    // Each engine holds the half-megabyte image buffer: not for the stack.
    std::vector<std::unique_ptr<CPortUpdate>> updates;
    for (size_t i = 0; i < ports.size(); ++i) {
        updates.push_back(std::make_unique<CPortUpdate>(i, ports[i], settings, screen, control));
        if (settings.strTrace.empty())
            continue;
        std::string strPath = TraceFileForPort(settings.strTrace, labels[i]);
        if (!updates.back()->OpenTrace(strPath)) {
            std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", strPath.c_str(),
                         std::strerror(errno));
            return EXIT_FAILED;
        }
    }

    // From here on Ctrl-C only raises a flag, which this thread looks at between its waits.
    WatchInterrupt();
    std::vector<std::thread> threads;
    for (auto& update : updates)
        threads.emplace_back(&CPortUpdate::Run, update.get());

    for (;;) {
        bool bAllFinished = true;
        bool bAnyTransferring = false;
        for (const auto& update : updates) {
            bAllFinished = bAllFinished && update->Finished();
            bAnyTransferring = bAnyTransferring || update->Transferring();
        }
        if (bAllFinished)
            break;
        if (TakeInterrupt()) {
            if (!bAnyTransferring) {
                // No transfer to protect: as with one port, the program ends at once, and the
                // system releases the ports with it.
                screen.Close();
                std::fflush(stdout);
                std::_Exit(EXIT_FAILED);
            }
            if (AskToAbandon(settings, screen))
                control.bAbandon = true;
        }
        Sleep(WATCH_PERIOD_MS);
    }
    for (std::thread& thread : threads)
        thread.join();
    EndProgramOnInterrupt(EXIT_FAILED);

    screen.Close();
    std::vector<SUpdateOutcome> outcomes;
    bool bAllUpdated = true;
    for (const auto& update : updates) {
        outcomes.push_back(update->Outcome());
        bAllUpdated = bAllUpdated && update->Outcome().outcome == Outcome::Updated;
    }
    std::printf("\n%s", FormatSummaryTable(outcomes).c_str());
    std::fflush(stdout);
    return bAllUpdated ? EXIT_OK : EXIT_FAILED;
}
