// cli_update.cpp: the notes of an update that pelmora-cli keeps, whichever way it shows them.
#include "cli_update.h"

#include "answers.h"

namespace {

// The button part of a message box style.
const UINT MESSAGE_TYPE_MASK = 0x0F;
const DWORD OPEN_RETRY_PAUSE_MS = 1000;

// A refusal that goes away by itself: udev has not yet given the device its permissions, or
// another program holds it for a moment.
bool IsPassingOpenError(unsigned long ulError)
{
    return ulError == ERROR_ACCESS_DENIED || ulError == ERROR_SHARING_VIOLATION;
}

Confirmation ConfirmationOf(int nConfirmation)
{
    switch (nConfirmation) {
    case VC_CONFIRMED:
        return Confirmation::Confirmed;
    case VC_OTHER_VERSION:
        return Confirmation::OtherVersion;
    case VC_NO_VERSION:
        return Confirmation::NoVersion;
    case VC_NO_ANSWER:
        return Confirmation::NoAnswer;
    default:
        return Confirmation::NotAsked;
    }
}

}  // namespace

// m_trace may stand for m_noTrace, which is constructed after it: it is only bound here.
CCliUpdate::CCliUpdate(const SPortChoice& port, CLineTrace* pTrace)
    : m_trace(pTrace ? *pTrace : m_noTrace), m_port(port), m_strStatus(IDLE_STATUS_TEXT), m_dwStart(0)
{
    m_outcome.strPort = static_cast<const char*>(ChoiceName(port));
    SetLineObserver(&m_trace);
}

void CCliUpdate::BeginUpdate()
{
    m_dwStart = GetTickCount();
    m_timerResolution.Begin();
    m_trace.Begin(m_outcome.strPort);
}

void CCliUpdate::DownloadTryingOpen(int nOpenTries)
{
    for (m_nOpenTriesLeft = nOpenTries - 1;; --m_nOpenTriesLeft) {
        m_bOpenAgain = false;
        OnDownload();
        if (!m_bOpenAgain)
            return;
        Sleep(OPEN_RETRY_PAUSE_MS);
    }
}

void CCliUpdate::EndUpdate()
{
    m_timerResolution.End();
    TakeEngineOutcome();
}

void CCliUpdate::TakeEngineOutcome()
{
    m_outcome.ulMs = GetTickCount() - m_dwStart;
    const int nOutcome = View().outcome.nOutcome;
    m_outcome.bNothingSent = nOutcome == UO_NOT_STARTED;
    m_outcome.facts = FactsSoFar();
    switch (nOutcome) {
    case UO_UPDATED:
        m_outcome.outcome = Outcome::Updated;
        break;
    case UO_DECLINED:
        m_outcome.outcome = Outcome::Declined;
        break;
    case UO_INTERRUPTED:
        m_outcome.outcome = Outcome::Interrupted;
        break;
    default:
        m_outcome.outcome = Outcome::Failed;
        break;
    }
}

SInstrumentFacts CCliUpdate::FactsSoFar() const
{
    const SEngineView view = View();
    const SEngineOutcome& engine = view.outcome;
    SInstrumentFacts facts;
    facts.strWakeUpReply = static_cast<const char*>(engine.strWakeUpReply);
    facts.bBootloaderBranch = engine.bBootloaderBranch;
    facts.bRestartSent = view.progress.stage == DialogueStage::RestartSent ||
                         (view.progress.stage == DialogueStage::Transfer && !engine.bBootloaderBranch);
    facts.bVersionKnown = engine.bVersionKnown;
    facts.strVersion = static_cast<const char*>(engine.strInstrumentVersion);
    facts.nBytesSent = view.progress.nBytesSent;
    facts.nFramesSent = view.progress.nFramesSent;
    facts.nRetries = engine.nTotalRetries;
    facts.confirmation = ConfirmationOf(engine.nConfirmation);
    facts.strConfirmedVersion = static_cast<const char*>(engine.strConfirmedVersion);
    return facts;
}

bool CCliUpdate::TakeStatus(const char* pszText)
{
    if (m_strStatus == pszText)
        return false;
    m_strStatus = pszText;
    m_trace.Note("status", pszText);
    return true;
}

void CCliUpdate::NoteMessage(const char* pszText, UINT nStyle)
{
    bool bQuestion = (nStyle & MESSAGE_TYPE_MASK) != MB_OK;
    m_trace.Note(bQuestion ? "question" : "message", pszText);
    if (bQuestion)
        return;
    m_outcome.strMessage = OnOneLine(pszText);
    m_outcome.strMessageText = pszText;
}

void CCliUpdate::NoteAnswer(const char* pszQuestion, bool bYes, const std::string& strShown)
{
    m_trace.Note("answer", strShown.c_str());
    if (!bYes && View().progress.nState == TS_IDLE) {
        m_outcome.outcome = Outcome::Declined;
        m_outcome.strMessage = DeclinedText(pszQuestion, FactsSoFar(), strShown == NO_TERMINAL_ANSWER);
    }
}

DWORD CCliUpdate::GetPortNumber()
{
    return m_port.dwNumber;
}

CString CCliUpdate::GetPortName(DWORD dwPort)
{
    return m_port.strName.IsEmpty() ? CUpdateEngine::GetPortName(dwPort) : m_port.strName;
}

void CCliUpdate::ReportOpenFailure(DWORD, const CString& strName)
{
    // First: whatever runs next may change the system's last error.
    m_outcome.ulOpenError = GetLastError();
    if (m_nOpenTriesLeft > 0 && IsPassingOpenError(m_outcome.ulOpenError)) {
        m_bOpenAgain = true;
        return;
    }
    // A port chosen by its number goes by its COMn name, as in the window's message, whatever
    // device name the engine formed for it.
    ShowMessage(OpenFailureText(m_port.strName.IsEmpty() ? ChoiceName(m_port) : strName), MB_OK);
}
