// web_updater.h: CWebUpdater, the update engine whose window operations drive the web page.
#ifndef PELMORA_WEB_UPDATER_H
#define PELMORA_WEB_UPDATER_H

#include "page_transcript.h"
#include "update_engine.h"

// The page (page/app.js) shows what the engine asks for and answers its message boxes. The port
// is the one the user chose in the page, which registers it with the serial lines under the name
// that GetPortName returns.
class CWebUpdater : public CUpdateEngine {
public:
    CWebUpdater() { SetLineObserver(&m_transcript); }

    // Download, its transcript begun with what the page knows of its header.
    void Download(const STraceHeader& header);
    // The 10 ms tick; while a transfer runs, each sends one frame, as the transcript shows.
    void Tick();
    void EndTranscript(const char* pszNote) { m_transcript.End(pszNote); }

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
    CPageTranscript m_transcript;
};

#endif
