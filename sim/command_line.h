// command_line.h: the command line of zr614-sim: the instrument's faults and how the run goes.
#ifndef ZR614_COMMAND_LINE_H
#define ZR614_COMMAND_LINE_H

#include "instrument.h"
#include "line_model.h"

#include <string>

namespace zr614 {

// The instrument as a USB device behind QEMU's usb-redir instead of a pseudo-terminal.
struct UsbFace {
    std::string redirSocket;  // the UNIX socket to listen on; empty: the pseudo-terminal
    std::string serial = "ZR614SIM0001";  // the USB serial number
    Time replugAfterMs = 0;   // plugged in again this long after an unplug; 0: never
    bool atCommands = false;  // the communication interface announces AT commands (protocol 1)
    bool unplugAtOpen = false;  // unplugged as the updater first opens the port
};

struct CommandLine {
    Options instrument;
    SLineOptions wire;     // by default bytes cross at once, as on the bare pseudo-terminal
    std::string linkPath;  // a symbolic link to the device, made for the run; empty: none
    std::string recordPrefix;  // the line's bytes go to PREFIX.in and PREFIX.out; empty: nowhere
    std::string frameTimesPath;  // each accepted frame's number and first byte's time go here; empty: nowhere
    Time timeoutMs = 0;    // the run ends this long after it began; 0: no limit
    unsigned sessions = 1;  // openings of the line to serve before the run ends
    // Between sessions, after the updater closed the line: unplugged, and plugged in again as a
    // new device this long after; 0: the same device stays.
    Time replugBetweenMs = 0;
    UsbFace usb;
    bool quiet = false;    // no log of what the instrument does
    bool help = false;
    bool version = false;
};

// Reads argv[1] onwards into `line`. On a bad command line returns false with the reason in
// `*error`.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string* error);

const char* UsageText();

}  // namespace zr614

#endif
