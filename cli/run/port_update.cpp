// port_update.cpp: one instrument's update driven by its own 10 ms timer, its window operations as events of the view.
#include "port_update.h"

#include "port_diagnosis.h"
#include "progress_line.h"
#include "questions.h"

#include <string>

namespace {

const DWORD TIMER_PERIOD_MS = 10;
// The button part of a message box style.
const UINT MESSAGE_TYPE_MASK = 0x0F;
const char* const CONFIRMING_TEXT = "Waiting for ZR614 to report its version...";

}  // namespace

CPortUpdate::CPortUpdate(size_t nIndex, const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                         CUpdateView& view, CQuestionTerminal& terminal, SRunControl& control)
    : CCliUpdate(port, pTrace), m_nIndex(nIndex), m_settings(settings), m_view(view), m_terminal(terminal),
      m_control(control), m_pacer(TIMER_PERIOD_MS)
{
}

void CPortUpdate::Run()
{
    BeginUpdate();
    std::string strOwnUse = OwnTerminalUse(m_outcome.strPort);
    if (strOwnUse.empty()) {
        DownloadTryingOpen(m_settings.nOpenTries);
    } else {
        // The update's bytes would go to the user's screen, and what is typed to the instrument.
        std::string strText = "Error: " + m_outcome.strPort + " is " + strOwnUse + ", not the instrument's port.";
        NoteMessage(strText.c_str(), MB_OK);
        m_view.Message(m_nIndex, strText);
    }
    if (View().progress.nState == TS_SEND_NEXT) {
        m_dwTransferStart = GetTickCount();
        m_phase = Phase::Transferring;
        // The abandon is looked at between ticks only, so that no frame is cut off in the middle.
        while (View().progress.nState != TS_IDLE) {
            NoteRunAnswers();
            if (m_control.bAbandon) {
                Abandon();
                break;
            }
            m_pacer.WaitForNextTick();
            const SEngineProgress progress = View().progress;
            m_trace.BeginFrame(progress.nFramesSent + 1, progress.nFrameRetries + 1);
            OnTimer();
            m_trace.EndFrame();
        }
    }
    m_phase = Phase::Ending;
    EndUpdate();
    RequireConfirmation(&m_outcome);
    m_view.Ended(m_nIndex, m_outcome);
    m_phase = Phase::Finished;
}

void CPortUpdate::ShowStatus(const char* pszText)
{
    // The idle text is the resting state of the window. Here an update ends in it, and the line
    // would only claim that something is waiting.
    if (TakeStatus(pszText) && std::string(pszText) != IDLE_STATUS_TEXT)
        m_view.Status(m_nIndex, pszText);
}

void CPortUpdate::SetProgressPos(int nPos)
{
    // The engine also zeroes the bar while arming and ending; only a tick's position is progress.
    const SEngineProgress progress = View().progress;
    if (progress.nState != TS_IN_FLIGHT)
        return;
    m_view.Progress(m_nIndex, nPos,
                    FormatTimeLeft(progress.nBytesSent, progress.nImageLen, GetTickCount() - m_dwTransferStart));
}

int CPortUpdate::ShowMessage(const char* pszText, UINT nStyle)
{
    bool bQuestion = (nStyle & MESSAGE_TYPE_MASK) == MB_YESNO;
    // The close question was answered for every port at once, and noted as such.
    if (bQuestion && m_control.bAbandon && View().progress.nState == TS_SEND_NEXT)
        return IDYES;
    NoteMessage(pszText, nStyle);
    if (!bQuestion) {
        // The bar stays with the share that was accepted in the end.
        if (m_phase == Phase::Transferring)
            m_view.Progress(m_nIndex, AcceptedPercent(), std::string());
        m_view.Message(m_nIndex, pszText);
        return IDOK;
    }
    auto always = [] { return true; };
    std::string strShown;
    bool bYes = AnswerQuestion(m_settings.answers, m_view, m_terminal, m_nIndex, pszText, always, nullptr, &strShown) ==
                Reply::Yes;
    NoteAnswer(pszText, bYes, strShown);
    if (m_outcome.outcome == ::Outcome::Declined)
        m_view.Status(m_nIndex, m_outcome.strMessage);
    return bYes ? IDYES : IDNO;
}

void CPortUpdate::ResetToIdle()
{
    if (m_settings.confirm != Confirm::Off && View().outcome.nOutcome == UO_UPDATED && m_phase == Phase::Transferring)
        Confirm();
    CCliUpdate::ResetToIdle();
}

void CPortUpdate::Confirm()
{
    // Should the program end during the wait, this is what it reports of the update: the
    // instrument has not answered.
    TakeEngineOutcome();
    m_outcomeBeforeConfirmation = m_outcome;
    m_outcomeBeforeConfirmation.facts.confirmation = Confirmation::NoAnswer;
    RequireConfirmation(&m_outcomeBeforeConfirmation);
    m_phase = Phase::Confirming;
    ShowStatus(CONFIRMING_TEXT);
    ConfirmVersion();
    TakeEngineOutcome();
    std::string strText = ConfirmationText(m_outcome.facts, FIRMWARE_VERSION);
    m_trace.Note("note", strText.c_str());
    m_view.Message(m_nIndex, strText);
}

void CPortUpdate::RequireConfirmation(SUpdateOutcome* pOutcome) const
{
    if (m_settings.confirm != Confirm::Required || pOutcome->outcome != Outcome::Updated ||
        pOutcome->facts.confirmation == Confirmation::Confirmed)
        return;
    pOutcome->outcome = Outcome::Failed;
    pOutcome->strMessage = ConfirmationText(pOutcome->facts, FIRMWARE_VERSION);
}

void CPortUpdate::Abandon()
{
    NoteRunAnswers();
    int nFrames = View().progress.nFramesSent;
    int nPercent = AcceptedPercent();
    RequestClose();
    m_outcome.strMessage = std::string("transfer abandoned ") +
                           (m_control.bEndRequested ? "as the program was told to end" : "at the user's request") +
                           " after " + std::to_string(nFrames) + " frames (" + std::to_string(nPercent) +
                           "%); run the update again: the instrument waits in its bootloader";
    m_trace.Note("note", m_outcome.strMessage.c_str());
    m_view.Message(m_nIndex, m_outcome.strMessage);
}

void CPortUpdate::NoteRunAnswers()
{
    for (const SRunAnswer& answer : m_control.AnswersSince(m_nRunAnswersNoted)) {
        m_trace.Note("question", answer.strQuestion.c_str());
        m_trace.Note("answer", (answer.strShown + " (for all ports)").c_str());
        ++m_nRunAnswersNoted;
    }
}

int CPortUpdate::AcceptedPercent() const
{
    const SEngineProgress progress = View().progress;
    return progress.nImageLen > 0 ? static_cast<int>(100LL * progress.nBytesSent / progress.nImageLen) : 0;
}

void SRunControl::AddAnswer(const SRunAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_answersLock);
    m_answers.push_back(answer);
}

std::vector<SRunAnswer> SRunControl::AnswersSince(size_t nKnown)
{
    std::lock_guard<std::mutex> lock(m_answersLock);
    return nKnown < m_answers.size() ? std::vector<SRunAnswer>(m_answers.begin() + static_cast<long>(nKnown), m_answers.end())
                                     : std::vector<SRunAnswer>();
}
