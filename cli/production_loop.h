// production_loop.h: --wait, the production loop: wait for an instrument, update it, wait for the next.
#ifndef PELMORA_PRODUCTION_LOOP_H
#define PELMORA_PRODUCTION_LOOP_H

#include "console_updater.h"

// Looks for instruments every 500 ms, quietly. Each one found is updated as by a single update,
// then one line tells how it ended; its port is left alone until it has gone from the list (the
// instrument unplugged or replaced). Ends after nCount instruments (0: until Ctrl-C) with the
// count of those updated and failed, and gives EXIT_OK only when every one was updated and, with
// a count, all were done.
// The updates follow each other in the transcript pTrace, unless it is nullptr.
int RunProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount);

#endif
