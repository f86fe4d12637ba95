// wnd.cpp: CWnd over the window manager's calls.
#include "wnd.h"

#include <vector>

// Wraps window calls around a bare handle. The handle starts out null and is filled in from
// outside, by DDX_Control or the dialog procedure, and the destructor does not destroy the window.
CWnd::CWnd() : m_hWnd(nullptr) {}

CWnd::~CWnd() = default;

HWND CWnd::GetDlgItem(int nID) const
{
    return ::GetDlgItem(m_hWnd, nID);
}

void CWnd::SetWindowText(const char* pszText)
{
    ::SetWindowTextA(m_hWnd, pszText);
}

CString CWnd::GetWindowText() const
{
    int nLength = ::GetWindowTextLengthA(m_hWnd);
    // One more than the length, for the terminating null. The string is then built from the count
    // really copied, which may be smaller than the length announced.
    std::vector<char> text(static_cast<size_t>(nLength) + 1);
    int nCopied = ::GetWindowTextA(m_hWnd, text.data(), nLength + 1);
    return CString(text.data(), nCopied);
}

void CWnd::UpdateWindow()
{
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(RECT* pRect) const
{
    ::GetClientRect(m_hWnd, pRect);
}

LRESULT CWnd::SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, nMessage, wParam, lParam);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapseMs)
{
    // With no callback given, the timer reports through WM_TIMER messages to this window.
    return ::SetTimer(m_hWnd, nIDEvent, nElapseMs, nullptr);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}
