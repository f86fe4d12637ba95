// process_guard_windows.cpp: the end of the console's session and the console's width on Windows, which has neither SIGTERM nor SIGWINCH.
#include "process_guard.h"

#include "session_end_window.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

namespace {

// After these events Windows gives a console program about 5 seconds before it ends the process.
const DWORD SESSION_END_WAIT_MS = 5000;

// The control handler runs on a thread of its own.
std::atomic<bool> g_bEndRequested(false);
size_t g_nLastColumns = 0;

// Closing the console, logging off and shutting down end the process as soon as the handler
// returns. They are the request to end, which stops every transfer between two frames and releases
// its port; meanwhile the handler waits, and the program's own end cuts the wait short. Logoff and
// shutdown come here only while the process has no user32 loaded; otherwise to the hidden window.
BOOL WINAPI OnSessionEnd(DWORD dwType)
{
    if (dwType != CTRL_CLOSE_EVENT && dwType != CTRL_LOGOFF_EVENT && dwType != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    g_bEndRequested = true;
    Sleep(SESSION_END_WAIT_MS);
    return TRUE;
}

}  // namespace

void GuardProcess()
{
    SetConsoleCtrlHandler(OnSessionEnd, TRUE);
    OpenSessionEndWindow(g_bEndRequested, SESSION_END_WAIT_MS);
}

bool TerminationRequested()
{
    return g_bEndRequested;
}

// The console's close is a request to end there.
bool HangUpHappened()
{
    return false;
}

void EndProcessNow(int nExitStatus)
{
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(nExitStatus));
}

std::string HostDescription()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD dwLength = sizeof szName;
    if (!GetComputerNameA(szName, &dwLength))
        return "unknown (Windows)";
    return std::string(szName) + " (Windows)";
}

size_t TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return 0;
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
