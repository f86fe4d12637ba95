// question_terminal.cpp: asking a y/n question and taking it down, on every system.
#include "question_terminal.h"

#include "answers.h"
#include "shown_text.h"
#include "update_outcome.h"
#include "win32.h"

const char* const QUESTION_WITHDRAWN_TEXT = "The transfer has ended: the question no longer applies.";

namespace {

// How often an open question looks whether it still applies and whether Ctrl-C insists.
const int CHECK_PERIOD_MS = 50;

}  // namespace

bool CQuestionTerminal::Available() const
{
    return m_nInput >= 0 && InForeground();
}

bool CQuestionTerminal::OnStandardOutput() const
{
    return m_bOnStandardOutput;
}

Reply CQuestionTerminal::Ask(const std::string& strText, const std::function<bool()>& stillApplies,
                             const std::function<bool()>& insists)
{
    std::lock_guard<std::mutex> question(m_questionLock);
    m_bAsking = true;
    Reply reply = WaitForReply(strText, stillApplies, insists);
    m_bAsking = false;
    return reply;
}

Reply CQuestionTerminal::WaitForReply(const std::string& strText, const std::function<bool()>& stillApplies,
                                      const std::function<bool()>& insists)
{
    // From the start of the line: the terminal may have echoed the Ctrl-C that led here.
    std::string strQuestion = "\r";
    for (const std::string& strLine : MessageLines(strText))
        strQuestion += ShownText(strLine) + "\n";
    Show(strQuestion);
    for (;;) {
        Show("[y/n] ");
        m_bPromptOpen = true;
        std::string strLine;
        bool bClosed = false;
        while (!ReadLine(CHECK_PERIOD_MS, &strLine, &bClosed)) {
            if (insists && insists()) {
                m_bPromptOpen = false;
                Show("\n");
                return Reply::Yes;
            }
            if (!stillApplies()) {
                m_bPromptOpen = false;
                Show(std::string("\n") + QUESTION_WITHDRAWN_TEXT + "\n");
                DiscardTypedAhead();
                return Reply::Withdrawn;
            }
        }
        m_bPromptOpen = false;
        if (bClosed) {
            Show("\n");
            return Reply::No;
        }
        int nAnswer = ParseAnswer(strLine);
        if (nAnswer)
            return nAnswer == IDYES ? Reply::Yes : Reply::No;
        Show("Please answer y or n.\n");
    }
}

void CQuestionTerminal::EndOpenPrompt()
{
    if (m_bPromptOpen)
        Show("\n");
}
