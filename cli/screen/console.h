// console.h: what pelmora-cli needs of the terminal and of Ctrl-C, one implementation per system.
#ifndef PELMORA_CONSOLE_H
#define PELMORA_CONSOLE_H

#include "win32.h"

#include <string>

bool StandardOutputIsTerminal();
// Lets the terminal that is standard output take the escape sequences that move the cursor up and
// erase a line; false where it cannot.
bool EnableCursorMoves();

// From now on Ctrl-C ends the program at once with nExitStatus. The system closes the port with
// the process, which releases it as ResetToIdle would.
void EndProgramOnInterrupt(int nExitStatus);
// From now on Ctrl-C only raises a flag, which TakeInterrupt reads and lowers.
void WatchInterrupt();
bool TakeInterrupt();

// The console's keys, on Windows only: elsewhere the questions read the terminal themselves
// (question_terminal_posix.cpp).
bool StandardInputIsTerminal();

enum class Input { Line, NoneYet, Closed };

// Waits at most dwWaitMs for a line typed at the console that is standard input, and gives it
// without its line end. NoneYet also when Ctrl-C cut the wait short.
Input ReadInputLine(DWORD dwWaitMs, std::string* pstrLine);

#endif
