// console_updater.cpp: one update shown line by line.
#include "console_updater.h"

#include "line_view.h"
#include "update_run.h"

// Runs one update through the same routine that serves several, with lists of one port and one
// transcript, and keeps the first outcome besides returning the exit status.
CConsoleUpdater::CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace)
    : m_port(port), m_settings(settings), m_pTrace(pTrace)
{
}

int CConsoleUpdater::Run()
{
    CLineView view(m_settings.bOutputIsTerminal, m_settings.bQuiet);
    std::vector<SUpdateOutcome> outcomes = RunUpdates({m_port}, m_settings, {m_pTrace}, view);
    m_outcome = outcomes.front();
    return ExitStatusOf(outcomes);
}
