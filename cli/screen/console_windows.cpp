// console_windows.cpp: the console and Ctrl-C on Windows.
#include "console.h"

#include <atomic>
#include <conio.h>

namespace {

// The console's control handler runs on a thread of its own.
std::atomic<bool> g_bInterrupted(false);
std::atomic<bool> g_bEndAtOnce(true);
std::atomic<int> g_nExitStatus(1);

const int BACKSPACE = 8;
// _getch gives these ahead of the code of a function or arrow key.
const int EXTENDED_KEY = 0;
const int EXTENDED_KEY_E0 = 0xE0;

// Characters typed so far on the line that ReadInputLine is collecting.
std::string g_strTyped;

BOOL WINAPI OnConsoleControl(DWORD dwType)
{
    if (dwType != CTRL_C_EVENT && dwType != CTRL_BREAK_EVENT)
        return FALSE;
    if (g_bEndAtOnce)
        ExitProcess(static_cast<UINT>(g_nExitStatus.load()));
    g_bInterrupted = true;
    return TRUE;
}

// Only a console has a console mode; _isatty would take the NUL device for a terminal too.
bool IsConsole(DWORD dwStandardHandle)
{
    DWORD dwMode;
    return GetConsoleMode(GetStdHandle(dwStandardHandle), &dwMode) != FALSE;
}

void InstallHandlerOnce()
{
    static bool bInstalled = false;
    if (!bInstalled)
        bInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}

// Takes one key press into the line; true when it ended the line.
bool TakeKey(std::string* pstrLine)
{
    int nKey = _getch();
    if (nKey == EXTENDED_KEY || nKey == EXTENDED_KEY_E0) {
        _getch();
        return false;
    }
    if (nKey == '\r' || nKey == '\n') {
        _putch('\r');
        _putch('\n');
        *pstrLine = g_strTyped;
        g_strTyped.clear();
        return true;
    }
    if (nKey == BACKSPACE) {
        if (!g_strTyped.empty()) {
            g_strTyped.pop_back();
            _cputs("\b \b");
        }
        return false;
    }
    g_strTyped += static_cast<char>(nKey);
    _putch(nKey);
    return false;
}

}  // namespace

bool StandardInputIsTerminal()
{
    return IsConsole(STD_INPUT_HANDLE);
}

bool StandardOutputIsTerminal()
{
    return IsConsole(STD_OUTPUT_HANDLE);
}

bool EnableCursorMoves()
{
    // Consoles before Windows 10 refuse the mode, and the caller falls back to plain lines.
    const DWORD VIRTUAL_TERMINAL_PROCESSING = 0x0004;
    HANDLE hOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD dwMode = 0;
    return GetConsoleMode(hOutput, &dwMode) && SetConsoleMode(hOutput, dwMode | VIRTUAL_TERMINAL_PROCESSING);
}

void EndProgramOnInterrupt(int nExitStatus)
{
    g_nExitStatus = nExitStatus;
    g_bEndAtOnce = true;
    InstallHandlerOnce();
}

void WatchInterrupt()
{
    g_bInterrupted = false;
    g_bEndAtOnce = false;
    InstallHandlerOnce();
}

bool TakeInterrupt()
{
    return g_bInterrupted.exchange(false);
}

Input ReadInputLine(DWORD dwWaitMs, std::string* pstrLine)
{
    DWORD dwStart = GetTickCount();
    for (;;) {
        while (_kbhit()) {
            if (TakeKey(pstrLine))
                return Input::Line;
        }
        if (g_bInterrupted || GetTickCount() - dwStart >= dwWaitMs)
            return Input::NoneYet;
        Sleep(1);
    }
}
