// wnd.h: CWnd, a window of the program by its handle, with the few operations the program uses.
#ifndef PELMORA_WND_H
#define PELMORA_WND_H

#include <windows.h>

#include "cstring.h"

class CWnd {
public:
    CWnd();
    virtual ~CWnd();

    HWND GetDlgItem(int nID) const;

    void SetWindowText(const char* pszText);
    CString GetWindowText() const;
    // Paints at once what is waiting to be painted, without the message loop.
    void UpdateWindow();
    BOOL IsIconic() const;
    void GetClientRect(RECT* pRect) const;

    LRESULT SendMessage(UINT nMessage, WPARAM wParam = 0, LPARAM lParam = 0) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapseMs);
    BOOL KillTimer(UINT_PTR nIDEvent);

    HWND m_hWnd;

private:
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
};

#endif
