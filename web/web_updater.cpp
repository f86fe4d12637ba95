// web_updater.cpp: the window operations of the page, passed to its script.
#include "web_updater.h"

#include <emscripten.h>

namespace {

// The page has no port numbers: the user grants one port, which the engine opens by its name.
const DWORD CHOSEN_PORT = 1;
const UINT MESSAGE_TYPE_MASK = 0x0F;

EM_JS(void, PageShowStatus, (const char* psz), { Module.page.showStatus(UTF8ToString(psz)); });
EM_JS(void, PageSetProgress, (int nPos), { Module.page.setProgress(nPos); });
EM_JS(void, PageEnableDownload, (int bEnable), { Module.page.enableDownload(bEnable !== 0); });
// The box stays open, and the engine waits, until the user answers; the page goes on meanwhile.
EM_ASYNC_JS(int, PageShowMessage, (const char* psz, unsigned int nStyle),
            { return await Module.page.showMessage(UTF8ToString(psz), nStyle); });
// Texts from the page, cut to the buffer: the chosen port's name, under which the page registered
// it with the serial lines, and the browser's reason for the last failure of a port.
const int PAGE_TEXT_SIZE = 256;
EM_JS(void, PageChosenPortName, (char* p, int n), { stringToUTF8(Module.page.chosenPortName(), p, n); });
EM_JS(void, LastPortErrorText, (char* p, int n), { stringToUTF8(Module.serialLines.lastErrorText(), p, n); });

const char* AnswerName(int nAnswer)
{
    switch (nAnswer) {
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return "OK";
    }
}

CString PageText(void (*pfnRead)(char*, int))
{
    char sz[PAGE_TEXT_SIZE];
    pfnRead(sz, PAGE_TEXT_SIZE);
    return CString(sz);
}

}  // namespace

void CWebUpdater::Download(const STraceHeader& header)
{
    m_transcript.Start(header, static_cast<const char*>(GetPortName(CHOSEN_PORT)));
    OnDownload();
}

void CWebUpdater::Tick()
{
    // Numbered as pelmora-cli numbers them: the frame after those accepted, and its try.
    const SEngineProgress progress = View().progress;
    if (progress.nState != TS_IDLE)
        m_transcript.BeginFrame(progress.nFramesSent + 1, progress.nFrameRetries + 1);
    OnTimer();
    m_transcript.EndFrame();
}

void CWebUpdater::ShowStatus(const char* pszText)
{
    m_transcript.Note("status", pszText);
    PageShowStatus(pszText);
}

void CWebUpdater::SetProgressPos(int nPos)
{
    PageSetProgress(nPos);
}

void CWebUpdater::EnableDownloadButton(BOOL bEnable)
{
    PageEnableDownload(bEnable);
}

// The browser paints whenever the engine waits, which it does between any two steps.
void CWebUpdater::RefreshControls()
{
}

int CWebUpdater::ShowMessage(const char* pszText, UINT nStyle)
{
    m_transcript.Note((nStyle & MESSAGE_TYPE_MASK) == MB_YESNO ? "question" : "message", pszText);
    int nAnswer = PageShowMessage(pszText, nStyle);
    m_transcript.Note("answer", AnswerName(nAnswer));
    return nAnswer;
}

DWORD CWebUpdater::GetPortNumber()
{
    return CHOSEN_PORT;
}

CString CWebUpdater::GetPortName(DWORD)
{
    return PageText(PageChosenPortName);
}

void CWebUpdater::ReportOpenFailure(DWORD, const CString& strName)
{
    CString strText = "Error: " + strName + " in use or does not exist.\r\n" + PageText(LastPortErrorText);
    ShowMessage(strText, MB_OK);
}
