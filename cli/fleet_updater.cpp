// fleet_updater.cpp: several instruments at once, each with its own transcript, shown in one block.
#include "fleet_updater.h"

#include "console.h"
#include "fleet_screen.h"
#include "json_view.h"
#include "update_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Prepares the transcripts and the view for a group of ports, hands both to RunUpdates and turns
// the outcomes into an exit status. Labels, ports and transcripts share one index, and the local
// objects live until RunUpdates has returned.
int UpdateFleet(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings, const std::string& strTrace)
{
    std::vector<std::string> labels;
    for (const SPortChoice& port : ports)
        labels.push_back(static_cast<const char*>(ChoiceName(port)));

    std::vector<std::unique_ptr<CLineTrace>> traces;
    std::vector<CLineTrace*> traceOfPort;
    // Without a transcript path the loop does not run and traceOfPort stays empty. A file that
    // cannot be opened ends the function before an update has started.
    for (size_t i = 0; i < ports.size() && !strTrace.empty(); ++i) {
        traces.push_back(std::make_unique<CLineTrace>());
        std::string strPath = TraceFileForPort(strTrace, labels[i]);
        if (!traces.back()->Open(strPath)) {
            std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", strPath.c_str(),
                         std::strerror(errno));
            return EXIT_FAILED;
        }
        traceOfPort.push_back(traces.back().get());
    }
    if (settings.bJson) {
        CJsonView json(labels, true);
        return ExitStatusOf(RunUpdates(ports, settings, traceOfPort, json));
    }
    bool bBlock = settings.bOutputIsTerminal && EnableCursorMoves();
    CFleetScreen screen(labels, bBlock, settings.bQuiet);
    return ExitStatusOf(RunUpdates(ports, settings, traceOfPort, screen));
}
