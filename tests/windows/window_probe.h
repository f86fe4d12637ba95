// window_probe.h: finding and reading the windows of another program, for the UI driver.
#ifndef PELMORA_WINDOW_PROBE_H
#define PELMORA_WINDOW_PROBE_H

#include <windows.h>

#include <string>
#include <vector>

// The top-level windows of the desktop, hidden ones included.
std::vector<HWND> TopLevelWindows();

// The first top-level window whose caption starts with (or, with bExact, equals) strCaption.
HWND FindTopLevel(const std::string& strCaption, bool bExact);

// The text of a window of another program. Asks the window itself where it answers in time (an
// edit box keeps its text apart from the window text) and otherwise reads the window text, which
// needs no answer from a program that is busy.
std::string ReadText(HWND hWnd);

// The caption as the window manager holds it; never waits for the window's program.
std::string ReadCaption(HWND hWnd);

// Visible child windows of hWnd whose window class is pszClass ("Button", "Static"...).
std::vector<HWND> VisibleChildren(HWND hWnd, const char* pszClass);

// The window that has the keyboard focus in hWnd's thread, or null.
HWND FocusOf(HWND hWnd);

// One line per top-level window with a caption, and the texts of its children: for failure reports.
std::string DescribeWindows();

#endif
