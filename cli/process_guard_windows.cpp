// process_guard_windows.cpp: the console's width on Windows, which has neither SIGTERM nor SIGWINCH.
#include "process_guard.h"

#include <cstdio>
#include <windows.h>

namespace {

// Measures the console window, and finds a resize by comparing its width with the one kept from
// the last call.
size_t g_nLastColumns = 0;

}  // namespace

void GuardProcess()
{
}

bool TerminationRequested()
{
    return false;
}

void EndProcessNow(int nExitStatus)
{
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(nExitStatus));
}

size_t TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Fails when standard output is a file or a pipe; the width is then 0.
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
    // Both edges are inclusive: 0 to 79 is 80 columns.
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool TakeResize()
{
    size_t nColumns = TerminalColumns();
    if (nColumns == g_nLastColumns)
        return false;
    g_nLastColumns = nColumns;
    return true;
}
