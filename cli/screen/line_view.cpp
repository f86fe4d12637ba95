// line_view.cpp: one update's lines, and its progress line redrawn in place.
#include "line_view.h"

#include "process_guard.h"
#include "screen_fit.h"
#include "shown_text.h"

#include <cstdio>

CLineView::CLineView(bool bTerminal, bool bQuiet)
    : m_bTerminal(bTerminal), m_bQuiet(bQuiet), m_bProgressOpen(false), m_bAsking(false), m_nPercent(0)
{
}

void CLineView::Status(size_t, const std::string& strText)
{
    if (m_bQuiet)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    PrintLine(strText);
}

void CLineView::Progress(size_t, int nPercent, const std::string& strTimeLeft)
{
    if (m_bQuiet || !m_bTerminal)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The bar's last drawing before a message keeps the share accepted in the end; it is drawn
    // only over a bar already there.
    if (strTimeLeft.empty() && !m_bProgressOpen)
        return;
    m_nPercent = nPercent;
    m_strTimeLeft = strTimeLeft;
    // An open question keeps its line.
    if (!m_bAsking)
        DrawProgress();
}

void CLineView::Message(size_t, const std::string& strText)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& strLine : MessageLines(strText))
        PrintLine(strLine);
}

void CLineView::Question(size_t, const std::string&, bool bOnThisTerminal)
{
    if (!bOnThisTerminal)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    EndOpenLine();
    m_bAsking = true;
}

void CLineView::Answer(size_t, const std::string& strText, const std::string& strShown, bool bOnThisTerminal)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!bOnThisTerminal) {
        for (const std::string& strLine : MessageLines(strText))
            PrintLine(strLine);
        PrintLine(strShown);
        return;
    }
    m_bAsking = false;
    std::vector<std::string> held;
    held.swap(m_heldLines);
    for (const std::string& strLine : held)
        PrintLine(strLine);
}

void CLineView::Result(const std::vector<SUpdateOutcome>&)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bAsking = false;
    for (const std::string& strLine : m_heldLines)
        PrintLine(strLine);
    m_heldLines.clear();
    EndOpenLine();
    std::fflush(stdout);
}

std::string CLineView::QuestionText(size_t, const std::string& strText) const
{
    return strText;
}

void CLineView::PrintLine(const std::string& strText)
{
    if (m_bAsking) {
        m_heldLines.push_back(strText);
        return;
    }
    EndOpenLine();
    std::fputs(ShownText(strText).c_str(), stdout);
    std::fputc('\n', stdout);
    // Each line shows when it is set, also while the engine goes on working.
    std::fflush(stdout);
}

void CLineView::EndOpenLine()
{
    if (!m_bProgressOpen)
        return;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    m_bProgressOpen = false;
}

void CLineView::DrawProgress()
{
    size_t nWidth = UsableWidth(TerminalColumns());
    std::string strLine = FitProgressLine(m_nPercent, m_strTimeLeft, nWidth);
    // A terminal that changed its size may have rewrapped the line: it is drawn anew below.
    if (TakeResize())
        EndOpenLine();
    if (m_bProgressOpen && strLine == m_strProgressShown)
        return;
    // Blanks cover what a longer line left at the end.
    std::string strPadding;
    if (m_bProgressOpen && m_strProgressShown.size() > strLine.size())
        strPadding.assign(m_strProgressShown.size() - strLine.size(), ' ');
    if (nWidth != 0 && strLine.size() + strPadding.size() > nWidth)
        strPadding.resize(nWidth - strLine.size());
    std::fputs(("\r" + strLine + strPadding).c_str(), stdout);
    std::fflush(stdout);
    m_strProgressShown = strLine;
    m_bProgressOpen = true;
}
