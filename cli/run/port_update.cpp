// port_update.cpp: one instrument's update driven by its own 10 ms timer, its window operations as events of the view.
#include "port_update.h"

#include "port_diagnosis.h"
#include "progress_line.h"
#include "questions.h"

#include <cstdlib>
#include <string>

namespace {

const DWORD TIMER_PERIOD_MS = 10;
// The button part of a message box style.
const UINT MESSAGE_TYPE_MASK = 0x0F;
const char* const RUN_AGAIN_TEXT = "run the update again: the instrument waits in its bootloader";

Standing StandingOf(const SInstrumentFacts& facts)
{
    if (facts.bBootloaderBranch || facts.bRestartSent)
        return Standing::Bootloader;
    return facts.strWakeUpReply.empty() ? Standing::AsBefore : Standing::Application;
}

std::string InterruptedText(Standing standing)
{
    const std::string strBefore = "interrupted before the transfer: ";
    switch (standing) {
    case Standing::Bootloader:
        return strBefore + RUN_AGAIN_TEXT;
    case Standing::Application:
        return strBefore + "no firmware was sent to the instrument, which still runs its application";
    case Standing::AsBefore:
        break;
    }
    return strBefore + "no firmware was sent to the instrument";
}
const char* const CONFIRMING_TEXT = "Waiting for ZR614 to report its version...";

}  // namespace

CPortUpdate::CPortUpdate(size_t nIndex, const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace,
                         CUpdateView& view, CQuestionTerminal& terminal, SRunControl& control)
    : CCliUpdate(port, pTrace), m_nIndex(nIndex), m_settings(settings), m_view(view), m_terminal(terminal),
      m_control(control), m_pacer(TIMER_PERIOD_MS)
{
    SetLineObserver(&m_lineWatch);
}

void CPortUpdate::Run()
{
    BeginUpdate();
    m_strDeviceBefore = DeviceIdentity(m_outcome.strPort);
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
        {
            std::lock_guard<std::mutex> lock(m_control.m_endLock);
            if (!m_control.m_bEnding)
                m_phase = Phase::Transferring;
        }
        if (m_phase != Phase::Transferring) {
            PublishFacts();
            Hold();
        }
        m_dwTransferStart = GetTickCount();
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
    TellStanding();
    m_outcome.bVanishedAtOpen = m_outcome.bNothingSent && m_outcome.ulOpenError != 0 && m_settings.vanishedAtOpen &&
                                m_settings.vanishedAtOpen();
    m_bOutcomeComplete = true;
    m_view.Ended(m_nIndex, m_outcome);
    m_phase = Phase::Finished;
}

bool CPortUpdate::Settled() const
{
    return m_phase == Phase::Preparing && (m_bHeld || m_bAsking || m_standing == Standing::Bootloader);
}

SUpdateOutcome CPortUpdate::InterruptedOutcome()
{
    SUpdateOutcome outcome;
    outcome.strPort = m_outcome.strPort;
    outcome.outcome = ::Outcome::Interrupted;
    {
        std::lock_guard<std::mutex> lock(m_factsLock);
        outcome.facts = m_factsSoFar;
    }
    // Past its transfer the update was held up as it ended (a write to the screen that waits).
    outcome.strMessage = m_phase == Phase::Preparing
                             ? InterruptedText(StandingOf(outcome.facts))
                             : "interrupted as the update was ending: how it left the instrument is not known; run "
                               "the update again";
    outcome.bLeftInBootloader = m_phase == Phase::Preparing && StandingOf(outcome.facts) == Standing::Bootloader;
    return outcome;
}

void CPortUpdate::EndTranscript(const std::string& strText)
{
    m_trace.EndWith("note", strText.c_str());
}

void CPortUpdate::TellStanding()
{
    const bool bEngineFailed = View().outcome.nOutcome == UO_FAILED;
    if (m_outcome.outcome == ::Outcome::Interrupted || (m_outcome.outcome == ::Outcome::Failed && bEngineFailed))
        m_outcome.bLeftInBootloader = StandingOf(m_outcome.facts) == Standing::Bootloader;
    // An abandoned transfer's message has said so already.
    if (!m_outcome.bLeftInBootloader || m_outcome.outcome != ::Outcome::Failed)
        return;
    m_outcome.bUnplugged = m_bWentAway;
    m_outcome.strNextStep = NextStepText(m_outcome.bUnplugged, m_settings.bLoop);
    m_trace.Note("note", m_outcome.strNextStep.c_str());
    m_view.Message(m_nIndex, m_outcome.strNextStep);
}

void CPortUpdate::HoldIfEnding()
{
    if (m_phase != Phase::Preparing)
        return;
    PublishFacts();
    if (m_control.Ending())
        Hold();
}

void CPortUpdate::PublishFacts()
{
    std::lock_guard<std::mutex> lock(m_factsLock);
    m_factsSoFar = FactsSoFar();
    m_standing = StandingOf(m_factsSoFar);
}

void CPortUpdate::Hold()
{
    m_bHeld = true;
    std::unique_lock<std::mutex> lock(m_control.m_endLock);
    m_control.m_never.wait(lock, [] { return false; });
    std::abort();
}

// A line is held before its first byte, so that the instrument never gets a piece of one: the
// next wake-up's line end would complete it.
void CPortUpdate::CLineWatch::BeforeWrite(const BYTE*, int)
{
    if (!m_bWriting)
        m_update.HoldIfEnding();
}

void CPortUpdate::CLineWatch::OnWrite(const BYTE* pBuf, int nAsked, int nDone)
{
    m_update.m_trace.OnWrite(pBuf, nAsked, nDone);
    m_bWriting = true;
}

void CPortUpdate::CLineWatch::OnRead(const BYTE* pBuf, int nAsked, int nDone)
{
    m_bWriting = false;
    m_update.m_trace.OnRead(pBuf, nAsked, nDone);
    m_update.HoldIfEnding();
}

void CPortUpdate::ShowStatus(const char* pszText)
{
    HoldIfEnding();
    // The idle text is the resting state of the window. Here an update ends in it, and the line
    // would only claim that something is waiting.
    if (TakeStatus(pszText) && std::string(pszText) != IDLE_STATUS_TEXT)
        m_view.Status(m_nIndex, pszText);
}

void CPortUpdate::SetProgressPos(int nPos)
{
    HoldIfEnding();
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
    // A message ends the update as the instrument stands now; only one that waits in its
    // bootloader, whose interrupted outcome may already have been told, holds still here.
    if (bQuestion || m_standing == Standing::Bootloader)
        HoldIfEnding();
    // The engine tells a failure before it closes the port, which a device still there keeps
    // until then: a node gone now went with its device.
    if (!bQuestion && View().outcome.nOutcome == UO_FAILED)
        m_bWentAway = PortWentAway(m_outcome.strPort, m_strDeviceBefore);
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
    m_bAsking = true;
    bool bYes = AnswerQuestion(m_settings.answers, m_view, m_terminal, m_nIndex, pszText, always, nullptr, &strShown) ==
                Reply::Yes;
    m_bAsking = false;
    HoldIfEnding();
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
    // Should the program end during the wait, this is what it reports of the update: the whole
    // image is in, and the check was cut short, which says nothing of the instrument.
    TakeEngineOutcome();
    m_outcomeBeforeConfirmation = m_outcome;
    m_outcomeBeforeConfirmation.outcome = ::Outcome::Sent;
    m_outcomeBeforeConfirmation.facts.confirmation = Confirmation::Interrupted;
    m_outcomeBeforeConfirmation.strMessage = ConfirmationText(m_outcomeBeforeConfirmation.facts, FIRMWARE_VERSION);
    m_outcomeBeforeConfirmation.strMessageText.clear();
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
                           "%); " + RUN_AGAIN_TEXT;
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

void SRunControl::BeginEnd()
{
    std::lock_guard<std::mutex> lock(m_endLock);
    m_bEnding = true;
}

std::vector<SRunAnswer> SRunControl::AnswersSince(size_t nKnown)
{
    std::lock_guard<std::mutex> lock(m_answersLock);
    return nKnown < m_answers.size() ? std::vector<SRunAnswer>(m_answers.begin() + static_cast<long>(nKnown), m_answers.end())
                                     : std::vector<SRunAnswer>();
}
