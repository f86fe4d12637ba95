// console_updater.cpp: the window operations on a text console, and the timer that drives the transfer.
#include "console_updater.h"

#include "answers.h"
#include "console.h"
#include "progress_line.h"

namespace {

const DWORD TIMER_PERIOD_MS = 10;
// How long one wait for typed input lasts while no transfer runs and no tick needs the thread.
const DWORD IDLE_INPUT_WAIT_MS = 100;
// The button part of a message box style.
const UINT MESSAGE_TYPE_MASK = 0x0F;

// Message texts join their lines with "\r\n", as message boxes take them.
std::string WithLineBreaks(const char* pszText)
{
    std::string strText;
    for (const char* p = pszText; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        strText += *p;
    }
    return strText;
}

}  // namespace

CConsoleUpdater::CConsoleUpdater(const SPortChoice& port, const SConsoleSettings& settings, CLineTrace* pTrace)
    : CCliUpdate(port, pTrace),
      m_settings(settings),
      m_pacer(TIMER_PERIOD_MS),
      m_openLine(OpenLine::None),
      m_dwTransferStart(0)
{
}

int CConsoleUpdater::Run()
{
    BeginUpdate();
    OnDownload();
    if (m_nState == TS_SEND_NEXT) {
        m_dwTransferStart = GetTickCount();
        // From here on Ctrl-C is the close request of the window. The flag is looked at between
        // ticks only, so that no frame is cut off in the middle.
        WatchInterrupt();
        while (m_nState != TS_IDLE) {
            if (TakeInterrupt()) {
                if (RequestClose())
                    break;
                continue;
            }
            m_pacer.WaitForNextTick();
            OnTimer();
        }
        EndProgramOnInterrupt(EXIT_FAILED);
    }
    EndOpenLine();
    EndUpdate();
    return Outcome().outcome == ::Outcome::Updated ? EXIT_OK : EXIT_FAILED;
}

void CConsoleUpdater::ShowStatus(const char* pszText)
{
    // The idle text is the resting state of the window. Here the program ends in it, and the line
    // would only claim that something is waiting.
    if (!TakeStatus(pszText) || m_settings.bQuiet || std::string(pszText) == IDLE_STATUS_TEXT)
        return;
    PrintLine(pszText);
}

void CConsoleUpdater::SetProgressPos(int nPos)
{
    // The engine also zeroes the bar while arming and ending; only a tick's position is progress.
    if (m_nState != TS_IN_FLIGHT || m_settings.bQuiet || !m_settings.bOutputIsTerminal)
        return;
    DrawProgress(nPos, true);
}

void CConsoleUpdater::EnableDownloadButton(BOOL)
{
}

void CConsoleUpdater::RefreshControls()
{
}

int CConsoleUpdater::ShowMessage(const char* pszText, UINT nStyle)
{
    NoteMessage(pszText, nStyle);

    // The bar stays on the screen with the share that was accepted in the end.
    if (m_openLine == OpenLine::Progress && m_nImageLen > 0)
        DrawProgress(static_cast<int>(100LL * m_nBytesSent / m_nImageLen), false);
    PrintLine(WithLineBreaks(pszText));

    if ((nStyle & MESSAGE_TYPE_MASK) != MB_YESNO)
        return IDOK;
    int nAnswer = Answer();
    NoteAnswer(pszText, nAnswer == IDYES);
    return nAnswer;
}

int CConsoleUpdater::Answer()
{
    bool bYes = false;
    const char* pszShown = nullptr;
    if (!AnswerFromOptions(m_settings.answers, m_settings.bInputIsTerminal, &bYes, &pszShown))
        return AskOnTerminal();
    PrintLine(pszShown);
    return bYes ? IDYES : IDNO;
}

int CConsoleUpdater::AskOnTerminal()
{
    // A question asked over a running transfer loses its point when the transfer ends under it.
    bool bOverTransfer = m_nState == TS_SEND_NEXT;
    for (;;) {
        EndOpenLine();
        std::fputs("[y/n] ", stdout);
        std::fflush(stdout);
        m_openLine = OpenLine::Prompt;

        std::string strLine;
        Input input = Input::NoneYet;
        while (input == Input::NoneYet) {
            // A second Ctrl-C insists on ending the transfer.
            if (TakeInterrupt()) {
                EndOpenLine();
                return IDYES;
            }
            bool bTransferRuns = m_nState == TS_SEND_NEXT;
            input = ReadInputLine(bTransferRuns ? m_pacer.TimeToNextTick() : IDLE_INPUT_WAIT_MS, &strLine);
            if (input == Input::NoneYet && bTransferRuns && m_pacer.TimeToNextTick() == 0) {
                m_pacer.MarkTickStart();
                OnTimer();
                if (bOverTransfer && m_nState == TS_IDLE)
                    return IDYES;
            }
        }
        if (input == Input::Closed) {
            EndOpenLine();
            return IDNO;
        }
        // The Enter that ended the answer has ended the line as well.
        m_openLine = OpenLine::None;
        int nAnswer = ParseAnswer(strLine);
        if (nAnswer)
            return nAnswer;
        PrintLine("Please answer y or n.");
    }
}

void CConsoleUpdater::PrintLine(const std::string& strText)
{
    EndOpenLine();
    std::fputs(strText.c_str(), stdout);
    std::fputc('\n', stdout);
    // Each line shows when it is set, also while the engine goes on working without returning.
    std::fflush(stdout);
}

void CConsoleUpdater::EndOpenLine()
{
    if (m_openLine == OpenLine::None)
        return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    m_openLine = OpenLine::None;
}

void CConsoleUpdater::DrawProgress(int nPercent, bool bWithTimeLeft)
{
    // The prompt of an open question keeps its line.
    if (m_openLine == OpenLine::Prompt)
        return;
    std::string strLine = FormatProgressBar(nPercent);
    if (bWithTimeLeft) {
        std::string strLeft = FormatTimeLeft(m_nBytesSent, m_nImageLen, GetTickCount() - m_dwTransferStart);
        if (!strLeft.empty())
            strLine += "  " + strLeft;
    }
    if (m_openLine == OpenLine::Progress && strLine == m_strProgress)
        return;
    std::string strPadding;
    if (m_openLine == OpenLine::Progress && m_strProgress.size() > strLine.size())
        strPadding.assign(m_strProgress.size() - strLine.size(), ' ');
    std::fputs(("\r" + strLine + strPadding).c_str(), stdout);
    std::fflush(stdout);
    m_strProgress = strLine;
    m_openLine = OpenLine::Progress;
}
