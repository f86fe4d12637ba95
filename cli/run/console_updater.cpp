// console_updater.cpp: one update shown line by line.
#include "console_updater.h"

#include "json_view.h"
#include "line_view.h"
#include "update_run.h"

// Updates one port through RunUpdates, the same path as a fleet, with a list of one. Run shows it
// through a line view or a JSON view, keeps the outcome for Outcome() and derives the exit status
// from it.
CConsoleUpdater::CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                                 bool bJsonSummary)
    : m_port(port), m_settings(settings), m_pTrace(pTrace), m_bJsonSummary(bJsonSummary)
{
}

int CConsoleUpdater::Run()
{
    CLineView lines(m_settings.bOutputIsTerminal, m_settings.bQuiet);
    CJsonView json({static_cast<const char*>(ChoiceName(m_port))}, m_bJsonSummary);
    CUpdateView& view = m_settings.bJson ? static_cast<CUpdateView&>(json) : lines;
    std::vector<SUpdateOutcome> outcomes = RunUpdates({m_port}, m_settings, {m_pTrace}, view);
    m_outcome = outcomes.front();
    return ExitStatusOf(outcomes);
}
