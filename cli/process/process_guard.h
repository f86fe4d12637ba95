// process_guard.h: what pelmora-cli sets up about its process before anything else: standard streams, signals, the terminal's width.
#ifndef PELMORA_PROCESS_GUARD_H
#define PELMORA_PROCESS_GUARD_H

#include <cstddef>
#include <string>

// Opens the null device on every standard stream that the program was started without, so that
// no port and no transcript can take its number and receive what is meant for the screen. A
// closed pipe and a lost terminal then only fail the writes to them: the updates go on and the
// exit status tells how they ended. A request to end (SIGTERM) and a hang-up (SIGHUP) raise a flag
// each. Run in the background of its terminal, the program is never stopped by writing to it.
void GuardProcess();

// True once the program was asked to end (SIGTERM); it stays raised.
bool TerminationRequested();

// True once the terminal hung up (SIGHUP), unless the program was started with hang-ups ignored
// (nohup); it stays raised. A hang-up ends no update: --wait ends its loop after the one running.
bool HangUpHappened();

// Ends the program at once with nExitStatus while other threads still run: nothing is torn down
// under them. What the platform has to put back (the lines' settings) is put back.
[[noreturn]] void EndProcessNow(int nExitStatus);

// This machine's name and its system, for the header of a transcript.
std::string HostDescription();

// The number of columns of the terminal that standard output is, 0 when unknown.
size_t TerminalColumns();
// True once after the terminal changed its size.
bool TakeResize();

#endif
