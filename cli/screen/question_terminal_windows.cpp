// question_terminal_windows.cpp: the questions on the console on Windows.
#include "question_terminal.h"

#include "console.h"

#include <cstdio>

// On this system m_nInput only tells Available() whether a question can be asked: it is -1 unless
// standard input is a terminal.
CQuestionTerminal::CQuestionTerminal()
    : m_nInput(StandardInputIsTerminal() ? 0 : -1), m_nOutput(1), m_nOwnTerminal(-1),
      m_bOnStandardOutput(StandardOutputIsTerminal()), m_bPromptOpen(false), m_bAsking(false)
{
}

CQuestionTerminal::~CQuestionTerminal()
{
}

// A console has no background: the program that reads it owns it.
bool CQuestionTerminal::InForeground() const
{
    return true;
}

void CQuestionTerminal::Show(const std::string& strText)
{
    std::fputs(strText.c_str(), stdout);
    // The prompt ends without a newline, so a buffered stdout could hold it back.
    std::fflush(stdout);
}

bool CQuestionTerminal::ReadLine(int nWaitMs, std::string* pstrLine, bool* pbClosed)
{
    Input input = ReadInputLine(static_cast<DWORD>(nWaitMs), pstrLine);
    *pbClosed = input == Input::Closed;
    // Closed counts as a line too, so that WaitForReply leaves its waiting loop and finds
    // *pbClosed set.
    return input != Input::NoneYet;
}

void CQuestionTerminal::DiscardTypedAhead()
{
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
}
