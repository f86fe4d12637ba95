// loader_dlg.h: CLoaderDlg, the updater window (template 102): port number, Download, status line
// and progress bar, and the window operations that the update engine drives.
#ifndef PELMORA_LOADER_DLG_H
#define PELMORA_LOADER_DLG_H

#include "controls.h"
#include "dialog.h"
#include "port_enumerator.h"
#include "timer_resolution.h"
#include "update_engine.h"

class CLoaderDlg : public CDialog, public CUpdateEngine {
public:
    CLoaderDlg();
    ~CLoaderDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnClose() override;
    void OnSysCommand(UINT nID, LPARAM lParam) override;
    void OnPaint() override;
    HCURSOR OnQueryDragIcon() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // The window operations of the engine.
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL bEnable) override;
    void RefreshControls() override;
    int ShowMessage(const char* pszText, UINT nStyle) override;
    DWORD GetPortNumber() override;
    void ResetToIdle() override;

private:
    void OnDownloadClicked();

    CPortEnumerator m_portEnumerator;
    CSpinButtonCtrl m_spin;
    CStatic m_status;
    CProgressCtrl m_progress;
    HICON m_hIcon;
    CTimerResolution m_timerResolution;
};

#endif
