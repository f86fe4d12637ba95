// port_update.h: CPortUpdate, the update of one instrument by an engine of its own, shown through a CUpdateView.
#ifndef PELMORA_PORT_UPDATE_H
#define PELMORA_PORT_UPDATE_H

#include "cli_update.h"
#include "question_terminal.h"
#include "tick_pacer.h"
#include "update_view.h"

#include <atomic>
#include <condition_variable>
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

    // The run begins to end: from now on no update starts its transfer, and the updates still
    // preparing hold still at their next step.
    void BeginEnd();
    bool Ending() const { return m_bEnding; }

private:
    friend class CPortUpdate;

    std::mutex m_answersLock;
    std::vector<SRunAnswer> m_answers;
    std::mutex m_endLock;
    std::condition_variable m_never;
    std::atomic<bool> m_bEnding{false};
};

// Confirming: the whole image went out, and --confirm waits for the instrument's version.
enum class Phase { Preparing, Transferring, Confirming, Ending, Finished };

// Where an update that has not begun its transfer leaves the instrument.
enum class Standing {
    AsBefore,     // nothing that it answered has been seen yet
    Application,  // it runs its application, which answered
    Bootloader,   // it waits in its bootloader: it answered from there, or the restart command went out
};

// Runs Download once, then the 10 ms timer until the update has ended, on the calling thread.
class CPortUpdate : public CCliUpdate {
public:
    CPortUpdate(size_t nIndex, const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                CUpdateView& view, CQuestionTerminal& terminal, SRunControl& control);

    Phase CurrentPhase() const { return m_phase; }
    void Run();
    // Once the run has begun to end: true while preparing when nothing that this update still
    // does can change what its interrupted outcome says: it holds still, waits for an answer,
    // or the instrument already waits in its bootloader.
    bool Settled() const;
    // How the update ends when the program ends before its transfer; for a settled update, or one
    // that did not settle in time.
    SUpdateOutcome InterruptedOutcome();
    // The outcome as it stood when the confirmation began: the image sent whole, its check cut short.
    const SUpdateOutcome& OutcomeBeforeConfirmation() const { return m_outcomeBeforeConfirmation; }
    // True once Outcome() is complete, as the update's end is about to be told.
    bool OutcomeComplete() const { return m_bOutcomeComplete; }
    // Ends the transcript with strText, what the screen says last of the update, as the program
    // ends under it; the update's thread writes nothing more there.
    void EndTranscript(const std::string& strText);

protected:
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL) override {}
    void RefreshControls() override {}
    int ShowMessage(const char* pszText, UINT nStyle) override;
    // After the whole image, with --confirm, the port is still open here for the confirmation.
    void ResetToIdle() override;

private:
    // Passes the bytes on to the transcript. Each read, and the first write after a read, is a
    // step at which a preparing update holds still once the run has begun to end. The engine
    // tells nothing before it writes, so a line whose first byte has gone out goes on to its
    // end: the restart command is never cut off in the middle, where the next line end would
    // complete it; at its first byte the application has only a stray character.
    class CLineWatch : public CLineObserver {
    public:
        explicit CLineWatch(CPortUpdate& update) : m_update(update) {}
        void BeforeWrite(const BYTE* pBuf, int n) override;
        void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
        void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;

    private:
        CPortUpdate& m_update;
        bool m_bWriting = false;  // a line is going out: no read since the last write
    };

    // Notes what is known of the instrument for the watching thread, then holds the thread for
    // good if the run has begun to end while the update prepares.
    void HoldIfEnding();
    void PublishFacts();
    // After the update: whether it left the instrument in its bootloader, and after a failure the
    // line that says so, whether its port went away, and what to do.
    void TellStanding();
    [[noreturn]] void Hold();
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
    CLineWatch m_lineWatch{*this};
    mutable std::mutex m_factsLock;
    SInstrumentFacts m_factsSoFar;  // as HoldIfEnding last saw them
    std::atomic<Standing> m_standing{Standing::AsBefore};
    std::atomic<bool> m_bHeld{false};
    std::atomic<bool> m_bAsking{false};
    std::atomic<bool> m_bOutcomeComplete{false};
    std::string m_strDeviceBefore;  // the port's DeviceIdentity as the update began
    bool m_bWentAway = false;  // the port's device had gone when the engine told its failure
};

#endif
