// loader_app.cpp: the program's start and end, and its message boxes.
#include "loader_app.h"

#include <memory>

#include "command_ids.h"
#include "loader_dlg.h"

namespace {

const char* const MESSAGE_CAPTION = "ZR614 Firmware Update";

}  // namespace

CLoaderApp theApp;

CLoaderApp::CLoaderApp() : CWinApp("Pelmora") {}

BOOL CLoaderApp::InitInstance()
{
    // The window holds the half-megabyte image buffer: too much for the stack of this thread.
    auto pDlg = std::make_unique<CLoaderDlg>();
    m_pMainWnd = pDlg.get();
    pDlg->DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CLoaderApp::DoMessageBox(const char* pszPrompt, UINT nType, UINT)
{
    // The caller's style goes through as it is: a box asked for with MB_OK shows no icon.
    HWND hOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    return ::MessageBoxA(hOwner, pszPrompt, MESSAGE_CAPTION, nType);
}

BOOL CLoaderApp::OnCommand(UINT nID)
{
    if (nID == ID_HELP) {
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCommand(nID);
}
