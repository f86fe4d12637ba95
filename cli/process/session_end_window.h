// session_end_window.h: the hidden window of pelmora-cli.exe through which Windows tells it that the user logs off or the system shuts down.
#ifndef PELMORA_SESSION_END_WINDOW_H
#define PELMORA_SESSION_END_WINDOW_H

#include <atomic>

// The class name of the window, by which a test finds it.
extern const char SESSION_END_WINDOW_CLASS[];

// Opens the window on a thread of its own. Logoff and shutdown reach a console program by a
// console event only while it has no user32 loaded, and SetupAPI loads it; they reach every
// top-level window as WM_QUERYENDSESSION and WM_ENDSESSION. Each raises bEndRequested, the
// same request as the console's close, so that every transfer stops between two frames; after
// WM_ENDSESSION the window holds the process for at most dwWaitMs, the time Windows allows,
// and the program's own end cuts the wait short. Without the window (it could not be opened) the
// console's events are all the program hears.
void OpenSessionEndWindow(std::atomic<bool>& bEndRequested, unsigned long dwWaitMs);

#endif
