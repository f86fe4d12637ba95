// fleet_updater.h: the update of several instruments at once, each by an engine of its own on a thread of its own.
#ifndef PELMORA_FLEET_UPDATER_H
#define PELMORA_FLEET_UPDATER_H

#include "cli_update.h"

#include <string>
#include <vector>

// Updates the instruments on ports, all at once; a failure on one port leaves the others alone.
// On a terminal each port has a line of its own, redrawn in place. Ctrl-C while transfers run asks
// once whether to abandon all of them. strTrace, unless empty, names the transcripts: one per port,
// named after it. Ends with a table of the results and gives the exit status: EXIT_OK only when
// every instrument was updated.
int UpdateFleet(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings, const std::string& strTrace,
                const STraceHeader& header);

#endif
