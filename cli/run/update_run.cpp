// update_run.cpp: the threads of the updates, and the watch over them for Ctrl-C and SIGTERM.
#include "update_run.h"

#include "console.h"
#include "port_update.h"
#include "process_guard.h"
#include "questions.h"
#include "update_logger.h"

#include <cstdio>
#include <memory>
#include <thread>

namespace {

// How often the watching thread looks for Ctrl-C, for a request to end and for the end of the updates.
const DWORD WATCH_PERIOD_MS = 20;
// How often the end of the program looks again at an update that is just ending, and how long it
// waits at most for one whose thread is held up (a blocked write to the screen).
const DWORD ENDING_POLL_MS = 1;
const DWORD ENDING_LIMIT_MS = 1000;

class CUpdateRun {
public:
    CUpdateRun(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings,
               const std::vector<CLineTrace*>& traces, CUpdateView& view)
        : m_settings(settings), m_view(view), m_dwStart(GetTickCount())
    {
        // Each engine holds the half-megabyte image buffer: not for the stack.
        for (size_t i = 0; i < ports.size(); ++i) {
            CLineTrace* pTrace = i < traces.size() ? traces[i] : nullptr;
            m_updates.push_back(
                std::make_unique<CPortUpdate>(i, ports[i], settings, pTrace, view, m_terminal, m_control));
        }
    }

    // The run is ending, or told to: a record that waits for the log's lock holds it up no longer.
    bool Ends() const { return m_control.Ending() || TerminationRequested() || HangUpHappened(); }

    std::vector<SUpdateOutcome> Run()
    {
        // From here on Ctrl-C only raises a flag, which this thread looks at between its waits.
        WatchInterrupt();
        std::vector<std::thread> threads;
        for (auto& update : m_updates)
            threads.emplace_back(&CPortUpdate::Run, update.get());
        while (!AllFinished()) {
            bool bInterrupted = TakeInterrupt() || m_bCloseWanted;
            bool bEndRequested = TerminationRequested();
            if (bInterrupted || bEndRequested)
                React(bEndRequested);
            // The transfers have stopped; the updates that were still preparing hold still.
            if (m_control.Ending() && !AnyTransferring() && AnyPreparing())
                EndAtOnce();
            Sleep(WATCH_PERIOD_MS);
        }
        for (std::thread& thread : threads)
            thread.join();
        std::vector<SUpdateOutcome> outcomes;
        for (const auto& update : m_updates)
            outcomes.push_back(update->Outcome());
        m_view.Result(outcomes);
        return outcomes;
    }

private:
    bool AllFinished() const
    {
        for (const auto& update : m_updates) {
            if (update->CurrentPhase() != Phase::Finished)
                return false;
        }
        return true;
    }

    bool AnyIn(Phase phase) const
    {
        for (const auto& update : m_updates) {
            if (update->CurrentPhase() == phase)
                return true;
        }
        return false;
    }

    bool AnyTransferring() const { return AnyIn(Phase::Transferring); }
    bool AnyPreparing() const { return AnyIn(Phase::Preparing); }

    void React(bool bEndRequested)
    {
        m_bAtCtrlC = !bEndRequested;
        if (!AnyTransferring()) {
            // From here on no transfer starts; one that started just now is abandoned between
            // two frames without a question, the end having been asked for before it.
            m_control.BeginEnd();
            if (!AnyTransferring())
                EndAtOnce();
            Abandon();
            return;
        }
        m_bCloseWanted = false;
        if (m_control.bAbandon)
            return;
        // A port's own question (a downgrade) holds the terminal: the close question waits for
        // its answer, and this thread goes on watching meanwhile.
        bool bAsksOnTerminal = m_settings.answers == Answers::Ask && m_terminal.Available();
        if (!bEndRequested && bAsksOnTerminal && m_terminal.Busy()) {
            m_bCloseWanted = true;
            return;
        }
        if (!bEndRequested && !AskToAbandon())
            return;
        m_control.BeginEnd();
        Abandon();
    }

    void Abandon()
    {
        m_control.bEndRequested = TerminationRequested();
        m_control.bAbandon = true;
    }

    // The close question, once for all running transfers; it is taken down when they have all ended.
    bool AskToAbandon()
    {
        auto stillApplies = [this] { return AnyTransferring(); };
        auto insists = [] { return TakeInterrupt() || TerminationRequested(); };
        std::string strShown;
        Reply reply = AnswerQuestion(m_settings.answers, m_view, m_terminal, CUpdateView::ALL_PORTS,
                                     CLOSE_QUESTION_TEXT, stillApplies, insists, &strShown);
        m_control.AddAnswer({CLOSE_QUESTION_TEXT, strShown});
        return reply == Reply::Yes;
    }

    // No transfer to protect: the program ends now, with what is known of every update. The
    // system releases the ports with the process. The run has begun to end, so that each update
    // that prepares soon holds still and says how it leaves its instrument, and a record that
    // waits for the log's lock gives up. An update that waits for its confirmation has sent its
    // whole image: it says so, and that the check was cut short. No update holds the end up for
    // longer than ENDING_LIMIT_MS.
    [[noreturn]] void EndAtOnce()
    {
        const DWORD dwEndStart = GetTickCount();
        std::vector<SUpdateOutcome> outcomes;
        std::vector<bool> cutShort;
        for (size_t i = 0; i < m_updates.size(); ++i) {
            CPortUpdate& update = *m_updates[i];
            // An update that is ending has its outcome all but written.
            while (update.CurrentPhase() != Phase::Finished && update.CurrentPhase() != Phase::Confirming &&
                   !update.Settled() && GetTickCount() - dwEndStart < ENDING_LIMIT_MS)
                Sleep(ENDING_POLL_MS);
            const Phase phase = update.CurrentPhase();
            cutShort.push_back(phase != Phase::Finished && !update.OutcomeComplete());
            if (phase == Phase::Finished || update.OutcomeComplete()) {
                outcomes.push_back(update.Outcome());
                continue;
            }
            if (phase == Phase::Confirming) {
                outcomes.push_back(update.OutcomeBeforeConfirmation());
                continue;
            }
            SUpdateOutcome outcome = update.InterruptedOutcome();
            outcome.ulMs = GetTickCount() - m_dwStart;
            outcomes.push_back(outcome);
        }
        m_terminal.EndOpenPrompt();
        // The terminal echoed Ctrl-C where the next line would begin.
        if (m_bAtCtrlC && m_settings.bOutputIsTerminal && !m_settings.bJson)
            std::fputs("\n", stdout);
        for (size_t i = 0; i < outcomes.size(); ++i) {
            if (!cutShort[i])
                continue;
            m_updates[i]->EndTranscript(outcomes[i].strMessage);
            m_view.Message(i, outcomes[i].strMessage);
        }
        m_view.Result(outcomes);
        EndProcessNow(m_settings.endOfLoop ? m_settings.endOfLoop(outcomes) : ExitStatusOf(outcomes));
    }

    const SConsoleSettings& m_settings;
    CUpdateView& m_view;
    CQuestionTerminal m_terminal;
    SRunControl m_control;
    std::vector<std::unique_ptr<CPortUpdate>> m_updates;
    DWORD m_dwStart;
    bool m_bCloseWanted = false;  // Ctrl-C came while the terminal was taken by another question
    bool m_bAtCtrlC = false;  // the end was asked for by Ctrl-C
};

}  // namespace

std::vector<SUpdateOutcome> RunUpdates(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings,
                                       const std::vector<CLineTrace*>& traces, CUpdateView& view)
{
    if (!settings.pLogger) {
        CUpdateRun run(ports, settings, traces, view);
        return run.Run();
    }
    CLoggedView logged(view, *settings.pLogger, ports);
    CUpdateRun run(ports, settings, traces, logged);
    logged.GiveUpWaitingWhen([&run] { return run.Ends(); });
    return run.Run();
}
