// web_updater.h: CWebUpdater, the update engine whose window operations drive the web page.
#ifndef PELMORA_WEB_UPDATER_H
#define PELMORA_WEB_UPDATER_H

#include "line_observer.h"
#include "update_engine.h"

// Passes every read and write on the port to the page, whose transcript keeps them for support.
class CPageLineObserver : public CLineObserver {
public:
    void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
    void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;
};

// The page (page/app.js) shows what the engine asks for and answers its message boxes. The port
// is the one the user chose in the page, which registers it with the serial lines under the name
// that GetPortName returns.
class CWebUpdater : public CUpdateEngine {
public:
    CWebUpdater() { SetLineObserver(&m_lineObserver); }

protected:
    void ShowStatus(const char* pszText) override;
    void SetProgressPos(int nPos) override;
    void EnableDownloadButton(BOOL bEnable) override;
    void RefreshControls() override;
    int ShowMessage(const char* pszText, UINT nStyle) override;
    DWORD GetPortNumber() override;
    CString GetPortName(DWORD dwPort) override;
    void ReportOpenFailure(DWORD dwPort, const CString& strName) override;

private:
    CPageLineObserver m_lineObserver;
};

#endif
