// production_loop.h: --wait, the production loop: wait for an instrument, update it, wait for the next.
#ifndef PELMORA_PRODUCTION_LOOP_H
#define PELMORA_PRODUCTION_LOOP_H

#include "console_updater.h"

// Looks for instruments every 500 ms, quietly: among the ports that the machine lists, or only
// on the ports given (their paths, such as a /dev/serial/by-path/ link of one socket of a hub,
// may come and go). Each one found, once its port has been there for a second, is updated as by
// a single update, then one line tells how it ended; it is left alone until it has gone from the
// list, or its path has gone. An instrument is known by its port and, where the USB device gives
// one, its serial number (for a given port, the device behind the path): another one on the port
// is another instrument. A port that refuses access or is busy is tried three times, a second
// apart. Ends after nCount instruments (0: until Ctrl-C) that the updates reached, or at Ctrl-C
// or a request to end, even during an update, with the count of those updated and failed; gives
// EXIT_OK when every instrument it took was updated. The updates follow each other in the
// transcript pTrace, unless it is nullptr.
int RunProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount,
                      const std::vector<SPortChoice>& given);

#endif
