// production_loop.h: --wait, the production loop: wait for an instrument, update it, wait for the next.
#ifndef PELMORA_PRODUCTION_LOOP_H
#define PELMORA_PRODUCTION_LOOP_H

#include "console_updater.h"

// Looks for instruments every 500 ms, quietly. Each one found, once its port has been there for a
// second, is updated as by a single update, then one line tells how it ended; it is left alone
// until it has gone from the list. An instrument is known by its port and, where the USB device
// gives one, its serial number: another serial number on the port is another instrument. A port
// that refuses access or is busy is tried three times, a second apart. Ends after nCount
// instruments (0: until Ctrl-C) that the updates reached, with the count of those updated and
// failed, and gives EXIT_OK only when every one was updated and, with a count, all were done.
// The updates follow each other in the transcript pTrace, unless it is nullptr.
int RunProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount);

#endif
