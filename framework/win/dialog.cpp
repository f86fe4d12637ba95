// dialog.cpp: the modal dialog and its dialog procedure.
#include "dialog.h"

#include <commctrl.h>

#include "command_ids.h"
#include "win_app.h"

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd), m_pbWantsDefault(nullptr)
{
}

HWND CDialog::GetOwnerHwnd() const
{
    if (m_pParentWnd)
        return m_pParentWnd->m_hWnd;
    CWnd* pMainWnd = AfxGetMainWnd();
    return pMainWnd && pMainWnd != this ? pMainWnd->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal()
{
    // The templates hold progress bars and up-down controls: their window classes must exist
    // before the dialog is made.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
    ::InitCommonControlsEx(&icc);

    INT_PTR nResult = ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nIDTemplate),
                                        GetOwnerHwnd(), DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return nResult;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::OnInitDialog()
{
    CDataExchange dx(this);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    default:
        return AfxGetApp() && AfxGetApp()->OnCommand(LOWORD(wParam));
    }
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    OnClose();
}

void CDialog::OnClose()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CDialog::OnPaint()
{
    Default();
}

HCURSOR CDialog::OnQueryDragIcon()
{
    Default();
    return nullptr;
}

void CDialog::OnTimer(UINT_PTR)
{
    Default();
}

void CDialog::Default()
{
    if (m_pbWantsDefault)
        *m_pbWantsDefault = true;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_INITDIALOG) {
        CDialog* pDlg = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrA(hWnd, DWLP_USER, lParam);
        pDlg->m_hWnd = hWnd;
        return pDlg->OnInitDialog();
    }
    // Messages before WM_INITDIALOG (the font, the creation) belong to the dialog manager alone.
    CDialog* pDlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hWnd, DWLP_USER));
    return pDlg ? pDlg->Dispatch(nMessage, wParam, lParam) : FALSE;
}

INT_PTR CDialog::Dispatch(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    bool bWantsDefault = false;
    bool* pbOuter = m_pbWantsDefault;
    m_pbWantsDefault = &bWantsDefault;

    // FALSE hands the message to the dialog manager's default processing.
    INT_PTR nResult = TRUE;
    switch (nMessage) {
    case WM_COMMAND:
        nResult = OnCommand(wParam, lParam);
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_QUERYDRAGICON:
        // One of the few messages whose answer a dialog procedure returns itself.
        nResult = reinterpret_cast<INT_PTR>(OnQueryDragIcon());
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_CLOSE:
        OnClose();
        break;
    case WM_HELP:
        // F1: the help command, which the application handles.
        if (CWnd* pMainWnd = AfxGetMainWnd())
            pMainWnd->SendMessage(WM_COMMAND, ID_HELP);
        break;
    default:
        nResult = FALSE;
        break;
    }

    m_pbWantsDefault = pbOuter;
    return bWantsDefault ? FALSE : nResult;
}
