// recovery_points.h: where the recovery tests cut an update short, on either clock.
#ifndef PELMORA_TESTS_RECOVERY_POINTS_H
#define PELMORA_TESTS_RECOVERY_POINTS_H

// A point of an update. A frame point K: K frames accepted, frame K (counting from 0) the next to
// go out; frame 306 is the last of the carried image.
struct SInterruptPoint {
    const char* pszName;
    int nFramesBefore;            // -1 for a point of the dialogue
    const char* pszStatus;        // at a point of the dialogue, the status text that the engine shows there
    const char* pszSimulatorLog;  // what zr614-sim logs there; nullptr at frame 0, which its status shows
    bool bApplicationKept;        // the instrument still has its application after the point
};

const SInterruptPoint POINTS[] = {
    {"AfterWakeUp", -1, "Entering bootloader...", "wake-up answered by the application", true},
    {"AfterRestartCommand", -1, "Initializing bootloader...", "restarting into the bootloader", false},
    {"Frame0", 0, nullptr, nullptr, false},
    {"Frame1", 1, nullptr, "frame 1 accepted", false},
    {"Frame150", 150, nullptr, "frame 150 accepted", false},
    {"Frame306", 306, nullptr, "frame 306 accepted", false},
};

// The status that the updater shows once the transfer is armed, before frame 0.
const char* const ARMED_STATUS = "Downloading new firmware...";

#endif
