// fleet_updater.h: the update of several instruments at once, each by an engine of its own on a thread of its own.
#ifndef PELMORA_FLEET_UPDATER_H
#define PELMORA_FLEET_UPDATER_H

#include "command_line.h"
#include "port_naming.h"

#include <string>
#include <vector>

struct SFleetSettings {
    Answers answers = Answers::Ask;
    bool bQuiet = false;
    bool bInputIsTerminal = false;
    bool bOutputIsTerminal = false;  // one line per port, redrawn in place, only there
    std::string strTrace;  // one transcript per port, named after it; empty for none
};

// Updates the instruments on ports, all at once; a failure on one port leaves the others alone.
// Ctrl-C while transfers run asks once whether to abandon all of them. Ends with a table of the
// results and gives the exit status: EXIT_OK only when every instrument was updated.
int UpdateFleet(const std::vector<SPortChoice>& ports, const SFleetSettings& settings);

#endif
