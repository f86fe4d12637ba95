// console_updater.h: CConsoleUpdater, the update engine's front end on a text console.
#ifndef PELMORA_CONSOLE_UPDATER_H
#define PELMORA_CONSOLE_UPDATER_H

#include "cli_update.h"
#include "tick_pacer.h"

#include <cstdio>
#include <string>

// Plays the updater window: runs Download once, then the 10 ms timer until the update has ended.
// Status texts become lines of their own, message boxes their text, questions a y/n prompt.
class CConsoleUpdater : public CCliUpdate {
public:
    // pTrace receives the transcript of the update; nullptr for none.
    CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace);

    // Runs one update from the press of Download to its end and gives the exit status.
    int Run();

protected:
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL bEnable) override;
    void RefreshControls() override;
    int ShowMessage(const char* pszText, UINT nStyle) override;

private:
    // The answer to a Yes/No question, from the options or the terminal.
    int Answer();
    // Asks on the terminal; ticks go on meanwhile, as under a message box.
    int AskOnTerminal();
    // Prints a line of its own, after whatever the progress line or a prompt left on the screen.
    void PrintLine(const std::string& strText);
    void EndOpenLine();
    void DrawProgress(int nPercent, bool bWithTimeLeft);

    SConsoleSettings m_settings;
    CTickPacer m_pacer;

    // What stands on the current line of the terminal, not yet ended by a line break.
    enum class OpenLine { None, Progress, Prompt };
    OpenLine m_openLine;
    std::string m_strProgress;
    DWORD m_dwTransferStart;
};

#endif
