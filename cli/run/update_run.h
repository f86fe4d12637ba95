// update_run.h: the updates of one run of pelmora-cli, each on its own thread, watched for Ctrl-C and requests to end.
#ifndef PELMORA_UPDATE_RUN_H
#define PELMORA_UPDATE_RUN_H

#include "cli_update.h"
#include "update_view.h"

#include <vector>

// Updates the instruments on ports all at once; a failure on one port leaves the others alone.
// traces[i] receives port i's transcript, or is nullptr. Meanwhile the calling thread watches:
// Ctrl-C while transfers run asks once whether to abandon all of them (a second Ctrl-C answers
// Yes); a request to end (SIGTERM) abandons them without asking; either while no transfer runs
// ends the program at once with the results so far. Every event goes to view, the results last.
// Gives the outcomes in the order of ports.
std::vector<SUpdateOutcome> RunUpdates(const std::vector<SPortChoice>& ports, const SConsoleSettings& settings,
                                       const std::vector<CLineTrace*>& traces, CUpdateView& view);


#endif
