// console_updater.h: CConsoleUpdater, the update engine's front end on a text console.
#ifndef PELMORA_CONSOLE_UPDATER_H
#define PELMORA_CONSOLE_UPDATER_H

#include "command_line.h"
#include "line_trace.h"
#include "port_naming.h"
#include "tick_pacer.h"
#include "update_engine.h"
#include "update_outcome.h"

#include <cstdio>
#include <string>

struct SConsoleSettings {
    Answers answers = Answers::Ask;
    bool bQuiet = false;
    bool bInputIsTerminal = false;
    bool bOutputIsTerminal = false;  // a progress line is drawn only there
    CLineTrace* pTrace = nullptr;  // the transcript of the update; nullptr for none
};

// Plays the updater window: runs Download once, then the 10 ms timer until the update has ended.
// Status texts become lines of their own, message boxes their text, questions a y/n prompt.
class CConsoleUpdater : public CUpdateEngine {
public:
    CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings);

    // Runs one update from the press of Download to its end and gives the exit status.
    int Run();
    // How the update that Run made ended.
    const SUpdateOutcome& Outcome() const { return m_outcome; }

protected:
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL bEnable) override;
    void RefreshControls() override;
    int ShowMessage(const char* pszText, UINT nStyle) override;
    DWORD GetPortNumber() override;
    CString GetPortName(DWORD dwPort) override;
    void ReportOpenFailure(DWORD dwPort, const CString& strName) override;

private:
    // The answer to a Yes/No question, from the options or the terminal.
    int Answer();
    // Asks on the terminal; ticks go on meanwhile, as under a message box.
    int AskOnTerminal();
    // Prints a line of its own, after whatever the progress line or a prompt left on the screen.
    void PrintLine(const std::string& strText);
    void EndOpenLine();
    void DrawProgress(int nPercent, bool bWithTimeLeft);

    SPortChoice m_port;
    SConsoleSettings m_settings;
    CTickPacer m_pacer;
    std::string m_strStatus;
    bool m_bSucceeded;
    SUpdateOutcome m_outcome;
    CLineTrace m_noTrace;
    CLineTrace& m_trace;

    // What stands on the current line of the terminal, not yet ended by a line break.
    enum class OpenLine { None, Progress, Prompt };
    OpenLine m_openLine;
    std::string m_strProgress;
    DWORD m_dwTransferStart;
};

#endif
