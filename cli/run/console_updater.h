// console_updater.h: CConsoleUpdater, the update of one instrument on a text console.
#ifndef PELMORA_CONSOLE_UPDATER_H
#define PELMORA_CONSOLE_UPDATER_H

#include "cli_update.h"

// Status texts become lines of their own, message boxes their text, questions a y/n prompt; on a
// terminal a progress line is redrawn in place.
class CConsoleUpdater {
public:
    // pTrace receives the transcript of the update; nullptr for none. With --json the update's
    // events end with the summary of the run unless bJsonSummary is false.
    CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                    bool bJsonSummary = true);

    // Runs one update from the press of Download to its end and gives the exit status.
    int Run();
    // How the update ended; complete after Run.
    const SUpdateOutcome& Outcome() const { return m_outcome; }

private:
    SPortChoice m_port;
    SConsoleSettings m_settings;
    CLineTrace* m_pTrace;
    bool m_bJsonSummary;
    SUpdateOutcome m_outcome;
};

#endif
