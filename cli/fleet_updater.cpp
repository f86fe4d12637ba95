// fleet_updater.cpp: one engine per port, each driven by its own 10 ms timer on its own thread.
#include "fleet_updater.h"

#include "answers.h"
#include "cli_update.h"
#include "console.h"
#include "fleet_screen.h"
#include "progress_line.h"
#include "tick_pacer.h"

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

class CPortUpdate : public CCliUpdate {
public:
    CPortUpdate(size_t nIndex, const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                CFleetScreen& screen, SFleetControl& control)
        : CCliUpdate(port, pTrace), m_nIndex(nIndex), m_settings(settings), m_screen(screen), m_control(control),
          m_pacer(TIMER_PERIOD_MS)
    {
    }

    bool Transferring() const { return m_bTransferring; }
    bool Finished() const { return m_bFinished; }

    void Run()
    {
        BeginUpdate();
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
        EndUpdate();
        m_bFinished = true;
    }

protected:
    void ShowStatus(const char* pszText) override
    {
        if (TakeStatus(pszText) && std::string(pszText) != IDLE_STATUS_TEXT)
            m_screen.ShowStatus(m_nIndex, pszText);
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
        NoteMessage(pszText, nStyle);
        if (!bQuestion) {
            m_screen.ShowMessage(m_nIndex, pszText);
            return IDOK;
        }
        bool bYes = Answer(pszText);
        NoteAnswer(pszText, bYes);
        if (m_outcome.outcome == ::Outcome::Declined)
            m_screen.ShowStatus(m_nIndex, m_outcome.strMessage);
        return bYes ? IDYES : IDNO;
    }

private:
    bool Answer(const char* pszText)
    {
        bool bYes = false;
        const char* pszShown = nullptr;
        if (!AnswerFromOptions(m_settings.answers, m_settings.bInputIsTerminal, &bYes, &pszShown))
            return m_screen.Ask(m_nIndex, pszText, false);
        m_screen.ShowMessage(m_nIndex, std::string(pszText) + "\r\n" + pszShown);
        return bYes;
    }

    size_t m_nIndex;
    const SConsoleSettings& m_settings;
    CFleetScreen& m_screen;
    SFleetControl& m_control;
    CTickPacer m_pacer;
    DWORD m_dwTransferStart = 0;
    std::atomic<bool> m_bTransferring{false};
    std::atomic<bool> m_bFinished{false};
};

// Ctrl-C while transfers run: the close question, once for all of them. True to abandon them.
bool AskToAbandon(const SConsoleSettings& settings, CFleetScreen& screen)
{
    bool bYes = false;
    const char* pszShown = nullptr;
    if (!AnswerFromOptions(settings.answers, settings.bInputIsTerminal, &bYes, &pszShown)) {
        // A second Ctrl-C insists on ending the transfers.
        return screen.Ask(CFleetScreen::ALL_PORTS, CLOSE_QUESTION_TEXT, true);
    }
    screen.Announce(std::string(CLOSE_QUESTION_TEXT) + "\r\n" + pszShown);
    return bYes;
}

}  // namespace

int UpdateFleet(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings, const std::string& strTrace)
{
    std::vector<std::string> labels;
    for (const SPortChoice& port : ports)
        labels.push_back(static_cast<const char*>(ChoiceName(port)));
    bool bBlock = settings.bOutputIsTerminal && EnableCursorMoves();
    CFleetScreen screen(labels, bBlock, settings.bQuiet);
    SFleetControl control;

    std::vector<std::unique_ptr<CLineTrace>> traces;
    for (size_t i = 0; i < ports.size() && !strTrace.empty(); ++i) {
        traces.push_back(std::make_unique<CLineTrace>());
        std::string strPath = TraceFileForPort(strTrace, labels[i]);
        if (!traces.back()->Open(strPath)) {
            std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", strPath.c_str(),
                         std::strerror(errno));
            return EXIT_FAILED;
        }
    }
    // Each engine holds the half-megabyte image buffer: not for the stack.
    std::vector<std::unique_ptr<CPortUpdate>> updates;
    for (size_t i = 0; i < ports.size(); ++i) {
        CLineTrace* pTrace = traces.empty() ? nullptr : traces[i].get();
        updates.push_back(std::make_unique<CPortUpdate>(i, ports[i], settings, pTrace, screen, control));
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
