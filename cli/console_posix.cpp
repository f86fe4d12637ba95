// console_posix.cpp: the terminal and Ctrl-C on Linux and macOS.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_nInterrupted = 0;
volatile sig_atomic_t g_nExitStatus = 1;
// The terminal shows ^C where the cursor stood; the program's last line then ends after it.
volatile sig_atomic_t g_nEndLineOnExit = 0;

// Typed bytes read but not yet given out: a terminal in canonical mode hands over whole lines,
// but a line longer than one read comes in pieces.
std::string g_strPendingInput;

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

bool TakePendingLine(std::string* pstrLine)
{
    std::string::size_type nEnd = g_strPendingInput.find('\n');
    if (nEnd == std::string::npos)
        return false;
    *pstrLine = g_strPendingInput.substr(0, nEnd);
    g_strPendingInput.erase(0, nEnd + 1);
    if (!pstrLine->empty() && pstrLine->back() == '\r')
        pstrLine->pop_back();
    return true;
}

}  // namespace

bool StandardInputIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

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

Input ReadInputLine(DWORD dwWaitMs, std::string* pstrLine)
{
    if (TakePendingLine(pstrLine))
        return Input::Line;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int nReady = poll(&input, 1, static_cast<int>(dwWaitMs));
    if (nReady <= 0)
        return Input::NoneYet;
    char achBuffer[256];
    ssize_t nRead = read(STDIN_FILENO, achBuffer, sizeof achBuffer);
    if (nRead < 0 && errno == EINTR)
        return Input::NoneYet;
    if (nRead <= 0) {
        // What was typed before the end of input still counts as the answer.
        if (g_strPendingInput.empty())
            return Input::Closed;
        g_strPendingInput += '\n';
    } else {
        g_strPendingInput.append(achBuffer, static_cast<size_t>(nRead));
    }
    return TakePendingLine(pstrLine) ? Input::Line : Input::NoneYet;
}
