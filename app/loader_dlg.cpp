// loader_dlg.cpp: the updater window: set-up, events, close request and the engine's window operations.
#include "loader_dlg.h"

#include "about_dlg.h"
#include "paint_dc.h"
#include "resource.h"
#include "win_app.h"

namespace {

const UINT_PTR TICK_TIMER_ID = 1;
const UINT TICK_PERIOD_MS = 10;
const short LOWEST_PORT = 1;
const short HIGHEST_PORT = 256;

}  // namespace

CLoaderDlg::CLoaderDlg()
    : CDialog(IDD_LOADER_DIALOG),
      m_hIcon(::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

CLoaderDlg::~CLoaderDlg() = default;

void CLoaderDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PORT_SPIN, m_spin);
    DDX_Control(pDX, IDC_STATUS, m_status);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

BOOL CLoaderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_spin.SetRange(LOWEST_PORT, HIGHEST_PORT);

    // Shown before the window itself: the dialog becomes visible only when set-up has returned.
    int nPort = m_portEnumerator.FindDevicePort();
    if (nPort < 0) {
        m_spin.SetPos(1);
        ShowMessage("ZR614 USB communication port not found.\r\n"
                    "Check USB connection to ZR614 and restart program.",
                    MB_OK);
    } else {
        m_spin.SetPos(LOWORD(nPort));
    }

    ShowStatus(IDLE_STATUS_TEXT);
    m_nState = TS_IDLE;

    CString strVersion;
    strVersion.Format(" %.2f", FIRMWARE_VERSION);
    SetWindowText(GetWindowText() + strVersion);

    SetTimer(TICK_TIMER_ID, TICK_PERIOD_MS);
    return TRUE;
}

BOOL CLoaderDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_DOWNLOAD && HIWORD(wParam) == BN_CLICKED) {
        OnDownloadClicked();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CLoaderDlg::OnDownloadClicked()
{
    // Held from the press on, so that the dialogue's pauses and 1 ms read time-outs keep their
    // length too; every end of the update gives it back in ResetToIdle, and so does a port that
    // failed to open, the one failure that does not pass there.
    m_timerResolution.Begin();
    OnDownload();
    if (m_nState != TS_SEND_NEXT)
        m_timerResolution.End();
}

void CLoaderDlg::OnOK()
{
    // Enter with no push button focused presses the default button, Close.
    OnClose();
}

void CLoaderDlg::OnClose()
{
    if (!RequestClose())
        return;
    KillTimer(TICK_TIMER_ID);
    EndDialog(IDCANCEL);
}

void CLoaderDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CLoaderDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
    int cxIcon = ::GetSystemMetrics(SM_CXICON);
    int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc.GetSafeHdc(), x, y, m_hIcon);
}

HCURSOR CLoaderDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CLoaderDlg::OnTimer(UINT_PTR nIDEvent)
{
    CUpdateEngine::OnTimer();
    CDialog::OnTimer(nIDEvent);
}

void CLoaderDlg::ShowStatus(const char* pszText)
{
    // The engine goes on working without returning to the message loop: paint the line now.
    m_status.SetWindowText(pszText);
    m_status.UpdateWindow();
}

void CLoaderDlg::SetProgressPos(int nPos)
{
    m_progress.SetPos(nPos);
}

void CLoaderDlg::EnableDownloadButton(BOOL bEnable)
{
    ::EnableWindow(GetDlgItem(IDC_DOWNLOAD), bEnable);
}

void CLoaderDlg::RefreshControls()
{
    m_progress.UpdateWindow();
    UpdateWindow();
}

int CLoaderDlg::ShowMessage(const char* pszText, UINT nStyle)
{
    return AfxMessageBox(pszText, nStyle);
}

DWORD CLoaderDlg::GetPortNumber()
{
    return m_spin.GetPos();
}

void CLoaderDlg::ResetToIdle()
{
    CUpdateEngine::ResetToIdle();
    m_timerResolution.End();
}
