// cli_update.h: CCliUpdate, what pelmora-cli's front ends of the engine share: the chosen port, the transcript and how the update ended.
#ifndef PELMORA_CLI_UPDATE_H
#define PELMORA_CLI_UPDATE_H

#include "command_line.h"
#include "line_trace.h"
#include "port_naming.h"
#include "timer_resolution.h"
#include "update_engine.h"
#include "update_outcome.h"

#include <functional>
#include <string>
#include <vector>

class CUpdateLogger;

struct SConsoleSettings {
    Answers answers = Answers::Ask;
    Confirm confirm = Confirm::Off;
    bool bQuiet = false;
    bool bOutputIsTerminal = false;  // progress lines are drawn only there
    bool bJson = false;  // standard output carries one JSON object per event instead of lines
    CUpdateLogger* pLogger = nullptr;  // records each update in the --log file; nullptr for none
    // A port that refuses access or is busy is opened this often, a second apart, within one update.
    int nOpenTries = 1;
    // With --wait: whether an update whose port would not open found it gone with its instrument;
    // none elsewhere. Asked before the update's end is told, so that such an update is not one.
    std::function<bool()> vanishedAtOpen;
    // --wait: an instrument left in its bootloader is finished by the loop, not by a new run.
    bool bLoop = false;
    // With --wait: how the run ends when a signal ends it at once, the outcomes of the running
    // update given; prints what the loop says last and gives the exit status. None elsewhere.
    std::function<int(const std::vector<SUpdateOutcome>&)> endOfLoop;
};

// The window operations that a text front end handles alike, and the notes it keeps of them. A
// front end calls BeginUpdate before Download and EndUpdate at the end.
class CCliUpdate : public CUpdateEngine {
public:
    // How the update ended; complete after EndUpdate.
    const SUpdateOutcome& Outcome() const { return m_outcome; }

protected:
    // pTrace receives the transcript of the update; nullptr for none.
    CCliUpdate(const SPortChoice& port, CLineTrace* pTrace);

    void BeginUpdate();
    // Download, the open tried again while the port refuses access or is busy, nOpenTries times in
    // all: one attempt, whose failure is told once, after the last try.
    void DownloadTryingOpen(int nOpenTries);
    void EndUpdate();
    // Takes into the outcome how the engine ended the update and what it learnt; EndUpdate does
    // it last.
    void TakeEngineOutcome();

    // True when pszText differs from the status text before it; notes it in the transcript.
    bool TakeStatus(const char* pszText);
    // What the engine has learnt of the instrument and sent to it so far.
    SInstrumentFacts FactsSoFar() const;
    // Notes a message box as it opens: in the transcript, and as the outcome's message.
    void NoteMessage(const char* pszText, UINT nStyle);
    // Notes the answer to the question pszQuestion, as strShown tells it. No to the downgrade
    // question, the one asked before the transfer, declines the update.
    void NoteAnswer(const char* pszQuestion, bool bYes, const std::string& strShown);

    DWORD GetPortNumber() override;
    CString GetPortName(DWORD dwPort) override;
    void ReportOpenFailure(DWORD dwPort, const CString& strName) override;

    CLineTrace& m_trace;
    SUpdateOutcome m_outcome;

private:
    SPortChoice m_port;
    CLineTrace m_noTrace;
    std::string m_strStatus;
    // Held from BeginUpdate to EndUpdate, as the window holds it from Download to the end.
    CTimerResolution m_timerResolution;
    DWORD m_dwStart;
    int m_nOpenTriesLeft = 0;
    bool m_bOpenAgain = false;
};

#endif
