// win_app.cpp: the application object and the access to it.
#include "win_app.h"

#include "command_ids.h"

namespace {

// Keeps the one application object within reach of the free functions. The CWinApp constructor
// stores its address in g_pApp and the destructor clears it, so the functions below check for null
// and also work while no application exists.
CWinApp* g_pApp = nullptr;

}  // namespace

CWinApp::CWinApp(const char* pszAppName)
    : m_pszAppName(pszAppName), m_hInstance(::GetModuleHandleA(nullptr)), m_pMainWnd(nullptr)
{
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    g_pApp = nullptr;
}

int CWinApp::DoMessageBox(const char* pszPrompt, UINT nType, UINT)
{
    // Before a main window is set, the box has no owner and so disables no window.
    HWND hOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return ::MessageBoxA(hOwner, pszPrompt, m_pszAppName, nType);
}

BOOL CWinApp::OnCommand(UINT nID)
{
    if (nID == ID_APP_EXIT) {
        OnAppExit();
        return TRUE;
    }
    return FALSE;
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnHelp()
{
    ::MessageBeep(MB_OK);
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

CWnd* AfxGetMainWnd()
{
    return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle()
{
    return g_pApp ? g_pApp->m_hInstance : ::GetModuleHandleA(nullptr);
}

int AfxMessageBox(const char* pszText, UINT nType, UINT nIDHelp)
{
    if (!g_pApp)
        return ::MessageBoxA(nullptr, pszText, nullptr, nType);
    // DoMessageBox is virtual, so a derived application can take over the boxes raised through
    // here.
    return g_pApp->DoMessageBox(pszText, nType, nIDHelp);
}
