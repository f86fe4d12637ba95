// port_update.h: CPortUpdate, the update of one instrument by an engine of its own, shown through a CUpdateView.
#ifndef PELMORA_PORT_UPDATE_H
#define PELMORA_PORT_UPDATE_H

#include "cli_update.h"
#include "question_terminal.h"
#include "tick_pacer.h"
#include "update_view.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// A question of the whole run and how it was answered, for every port's transcript.
struct SRunAnswer {
    std::string strQuestion;
    std::string strShown;
};

// What the updates of one run share with the thread that watches them: nothing of the engines.
struct SRunControl {
    // Set once the running transfers are to be abandoned; each stops before its next frame.
    std::atomic<bool> bAbandon{false};
    // The abandon comes from a request to end the program, not from the user's answer.
    std::atomic<bool> bEndRequested{false};

    void AddAnswer(const SRunAnswer& answer);
    // The answers from the nKnown-th on.
    std::vector<SRunAnswer> AnswersSince(size_t nKnown);

private:
    std::mutex m_answersLock;
    std::vector<SRunAnswer> m_answers;
};

// Confirming: the whole image went out, and --confirm waits for the instrument's version.
enum class Phase { Preparing, Transferring, Confirming, Ending, Finished };

// Runs Download once, then the 10 ms timer until the update has ended, on the calling thread.
class CPortUpdate : public CCliUpdate {
public:
    CPortUpdate(size_t nIndex, const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                CUpdateView& view, CQuestionTerminal& terminal, SRunControl& control);

    Phase CurrentPhase() const { return m_phase; }
    void Run();
    // The outcome as it stood when the confirmation began: complete but for it.
    const SUpdateOutcome& OutcomeBeforeConfirmation() const { return m_outcomeBeforeConfirmation; }

protected:
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL) override {}
    void RefreshControls() override {}
    int ShowMessage(const char* pszText, UINT nStyle) override;
    // After the whole image, with --confirm, the port is still open here for the confirmation.
    void ResetToIdle() override;

private:
    void Confirm();
    // --confirm=required: an update whose version the instrument did not confirm has failed.
    void RequireConfirmation(SUpdateOutcome* pOutcome) const;
    void Abandon();
    // Notes in the transcript the questions of the run answered since the last look.
    void NoteRunAnswers();
    int AcceptedPercent() const;

    size_t m_nIndex;
    const SConsoleSettings& m_settings;
    CUpdateView& m_view;
    CQuestionTerminal& m_terminal;
    SRunControl& m_control;
    CTickPacer m_pacer;
    DWORD m_dwTransferStart = 0;
    size_t m_nRunAnswersNoted = 0;
    SUpdateOutcome m_outcomeBeforeConfirmation;
    std::atomic<Phase> m_phase{Phase::Preparing};
};

#endif
