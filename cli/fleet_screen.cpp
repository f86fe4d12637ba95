// fleet_screen.cpp: the block of port lines on a terminal, the prefixed lines elsewhere, the questions.
#include "fleet_screen.h"

#include "answers.h"
#include "console.h"
#include "update_outcome.h"

#include <algorithm>
#include <cstdio>

namespace {

const DWORD ANSWER_WAIT_MS = 100;
// Erases the rest of the terminal's line, where a longer text stood before.
const char* const ERASE_LINE = "\x1b[K";

// Waits for y or n typed at the terminal: IDYES or IDNO. The end of input answers No, and Ctrl-C
// answers Yes when bInterruptIsYes.
int ReadAnswer(bool bInterruptIsYes)
{
    for (;;) {
        std::fputs("[y/n] ", stdout);
        std::fflush(stdout);
        std::string strLine;
        Input input = Input::NoneYet;
        while (input == Input::NoneYet) {
            if (bInterruptIsYes && TakeInterrupt()) {
                std::fputc('\n', stdout);
                return IDYES;
            }
            input = ReadInputLine(ANSWER_WAIT_MS, &strLine);
        }
        if (input == Input::Closed) {
            std::fputc('\n', stdout);
            return IDNO;
        }
        int nAnswer = ParseAnswer(strLine);
        if (nAnswer)
            return nAnswer;
        std::fputs("Please answer y or n.\n", stdout);
    }
}

}  // namespace

CFleetScreen::CFleetScreen(const std::vector<std::string>& labels, bool bTerminal, bool bQuiet)
    : m_labels(labels),
      m_lines(labels.size()),
      m_nLabelWidth(0),
      m_bTerminal(bTerminal),
      m_bQuiet(bQuiet),
      m_bBlockDrawn(false),
      m_bAsking(false)
{
    for (const std::string& strLabel : m_labels)
        m_nLabelWidth = std::max(m_nLabelWidth, strLabel.size());
}

void CFleetScreen::ShowStatus(size_t nPort, const std::string& strText)
{
    if (m_bQuiet)
        return;
    if (m_bTerminal)
        SetLine(nPort, strText);
    else
        PrintPrefixed(nPort, strText);
}

void CFleetScreen::ShowProgress(size_t nPort, const std::string& strBar)
{
    if (m_bTerminal && !m_bQuiet)
        SetLine(nPort, strBar);
}

void CFleetScreen::ShowMessage(size_t nPort, const std::string& strText)
{
    if (m_bTerminal) {
        SetLine(nPort, OnOneLine(strText));
        return;
    }
    for (const std::string& strLine : MessageLines(strText))
        PrintPrefixed(nPort, strLine);
}

void CFleetScreen::ShowNote(size_t nPort, const std::string& strText)
{
    if (m_bTerminal)
        SetLine(nPort, strText);
    else
        PrintPrefixed(nPort, strText);
}

bool CFleetScreen::Ask(size_t nPort, const std::string& strText, bool bInterruptIsYes)
{
    std::lock_guard<std::mutex> question(m_questionLock);
    {
        std::lock_guard<std::mutex> output(m_outputLock);
        m_bAsking = true;
        PrintAddressed(nPort, strText);
    }
    int nAnswer = ReadAnswer(bInterruptIsYes);
    std::lock_guard<std::mutex> output(m_outputLock);
    m_bAsking = false;
    if (m_bTerminal)
        DrawBlock();
    return nAnswer == IDYES;
}

void CFleetScreen::Announce(const std::string& strText)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    PrintAddressed(ALL_PORTS, strText);
    if (m_bTerminal)
        DrawBlock();
    std::fflush(stdout);
}

void CFleetScreen::PrintAddressed(size_t nPort, const std::string& strText)
{
    const std::string strWho = nPort == ALL_PORTS ? std::string("all ports") : m_labels[nPort];
    std::printf("%s:\n", strWho.c_str());
    for (const std::string& strLine : MessageLines(strText))
        std::printf(strLine.empty() ? "\n" : "  %s\n", strLine.c_str());
    // The lines below the block push it up: it is drawn afresh underneath.
    m_bBlockDrawn = false;
}

void CFleetScreen::Close()
{
    std::lock_guard<std::mutex> output(m_outputLock);
    if (m_bTerminal && !m_bBlockDrawn)
        DrawBlock();
    std::fflush(stdout);
}

void CFleetScreen::PrintPrefixed(size_t nPort, const std::string& strText)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    std::printf("%s: %s\n", m_labels[nPort].c_str(), strText.c_str());
    // Each line shows when it is set, also while the other updates go on.
    std::fflush(stdout);
}

void CFleetScreen::SetLine(size_t nPort, const std::string& strText)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    if (m_lines[nPort] == strText && m_bBlockDrawn)
        return;
    m_lines[nPort] = strText;
    // An open question keeps the screen; the block is drawn again after the answer.
    if (!m_bAsking)
        DrawBlock();
}

void CFleetScreen::DrawBlock()
{
    std::string strBlock;
    if (m_bBlockDrawn)
        strBlock = "\x1b[" + std::to_string(m_lines.size()) + "A";
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string strLabel = m_labels[i];
        strLabel.resize(m_nLabelWidth, ' ');
        strBlock += "\r" + strLabel + "  " + m_lines[i] + ERASE_LINE + "\n";
    }
    std::fputs(strBlock.c_str(), stdout);
    std::fflush(stdout);
    m_bBlockDrawn = true;
}
