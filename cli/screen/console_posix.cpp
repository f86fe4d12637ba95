// console_posix.cpp: the terminal and Ctrl-C on Linux and macOS.
#include "console.h"

#include <csignal>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_nInterrupted = 0;
volatile sig_atomic_t g_nExitStatus = 1;
// The terminal shows ^C where the cursor stood; the program's last line then ends after it.
volatile sig_atomic_t g_nEndLineOnExit = 0;

void EndProgram(int)
{
    if (g_nEndLineOnExit) {
        // Nothing is left to do about a failed write on the way out.
        ssize_t nWritten = write(STDOUT_FILENO, "\n", 1);
        static_cast<void>(nWritten);
    }
    _exit(g_nExitStatus);
}

void RaiseFlag(int)
{
    g_nInterrupted = 1;
}

void HandleInterrupt(void (*pfnHandler)(int))
{
    struct sigaction action = {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    // Reads of the terminal go on across the signal. The prompt's poll ends early, and the prompt
    // then looks at the flag.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

bool StandardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool EnableCursorMoves()
{
    return StandardOutputIsTerminal();
}

void EndProgramOnInterrupt(int nExitStatus)
{
    g_nExitStatus = nExitStatus;
    g_nEndLineOnExit = StandardOutputIsTerminal();
    HandleInterrupt(EndProgram);
}

void WatchInterrupt()
{
    g_nInterrupted = 0;
    HandleInterrupt(RaiseFlag);
}

bool TakeInterrupt()
{
    if (!g_nInterrupted)
        return false;
    g_nInterrupted = 0;
    return true;
}
