// fleet_updater.cpp: several instruments at once, each with its own transcript, shown in one block.
#include "fleet_updater.h"

#include "console.h"
#include "fleet_screen.h"
#include "json_view.h"
#include "trace_files.h"
#include "update_logger.h"
#include "update_run.h"

#include <memory>

// Updates several ports in one run: it labels them, opens their transcripts, picks a view and
// hands all to RunUpdates. Labels and transcripts are made from ports in its order. After the run
// it warns of incomplete transcripts.
int UpdateFleet(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings, const std::string& strTrace,
                const STraceHeader& header)
{
    std::vector<std::string> labels;
    for (const SPortChoice& port : ports)
        labels.push_back(static_cast<const char*>(ChoiceName(port)));

    std::vector<std::unique_ptr<CLineTrace>> traces;
    const std::string strLog = settings.pLogger ? settings.pLogger->Path() : std::string();
    // Transcripts are opened before any update starts, so a failure here ends the run with no
    // instrument touched.
    if (!strTrace.empty() && !OpenTraces(strTrace, labels, strLog, header, &traces))
        return EXIT_BAD_COMMAND_LINE;
    // Borrowed pointers: traces owns the transcripts and must outlive RunUpdates. Without strTrace
    // the list stays empty.
    std::vector<CLineTrace*> traceOfPort;
    for (const auto& trace : traces)
        traceOfPort.push_back(trace.get());
    if (settings.bJson) {
        CJsonView json(labels, true);
        int nStatus = ExitStatusOf(RunUpdates(ports, settings, traceOfPort, json));
        WarnOfIncompleteTraces(traces);
        return nStatus;
    }
    // Cursor moves are enabled only when output goes to a terminal.
    bool bBlock = settings.bOutputIsTerminal && EnableCursorMoves();
    CFleetScreen screen(labels, bBlock, settings.bQuiet);
    int nStatus = ExitStatusOf(RunUpdates(ports, settings, traceOfPort, screen));
    WarnOfIncompleteTraces(traces);
    return nStatus;
}
