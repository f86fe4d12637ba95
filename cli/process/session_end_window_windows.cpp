// session_end_window_windows.cpp: a hidden top-level window that answers the end of the session.
#include "session_end_window.h"

#include <windows.h>

const char SESSION_END_WINDOW_CLASS[] = "PelmoraCliSessionEnd";

namespace {

// Set before the window's thread starts, read by the window; it lives as long as the process,
// since the session may end at any time.
std::atomic<bool>* g_pbEndRequested = nullptr;
DWORD g_dwWaitMs = 0;

LRESULT CALLBACK SessionEndProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    switch (nMessage) {
    case WM_QUERYENDSESSION:
        // The stop begins at the question, which leaves the transfers the most time; a session
        // end that another program then cancels has still stopped them.
        *g_pbEndRequested = true;
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) {
            *g_pbEndRequested = true;
            // Windows ends the process as soon as this returns.
            Sleep(g_dwWaitMs);
        }
        return 0;
    default:
        return DefWindowProcA(hWnd, nMessage, wParam, lParam);
    }
}

DWORD WINAPI RunSessionEndWindow(LPVOID pOpened)
{
    HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = SessionEndProc;
    windowClass.hInstance = hInstance;
    windowClass.lpszClassName = SESSION_END_WINDOW_CLASS;
    // Top-level and never shown: a message-only window would not hear of the session's end.
    HWND hWnd = RegisterClassA(&windowClass) ? CreateWindowExA(0, SESSION_END_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0,
                                                               nullptr, nullptr, hInstance, nullptr)
                                             : nullptr;
    SetEvent(static_cast<HANDLE>(pOpened));
    if (!hWnd)
        return 0;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

}  // namespace

void OpenSessionEndWindow(std::atomic<bool>& bEndRequested, unsigned long dwWaitMs)
{
    g_pbEndRequested = &bEndRequested;
    g_dwWaitMs = dwWaitMs;
    HANDLE hOpened = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!hOpened)
        return;
    HANDLE hThread = CreateThread(nullptr, 0, RunSessionEndWindow, hOpened, 0, nullptr);
    if (hThread) {
        // Open before the first port is, so that no transfer runs unheard.
        WaitForSingleObject(hOpened, INFINITE);
        CloseHandle(hThread);
    }
    CloseHandle(hOpened);
}
