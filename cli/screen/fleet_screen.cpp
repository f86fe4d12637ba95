// fleet_screen.cpp: the block of port lines on a terminal, the prefixed lines elsewhere.
#include "fleet_screen.h"

#include "process_guard.h"
#include "screen_fit.h"
#include "shown_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Erases the rest of the terminal's line, where a longer text stood before.
const char* const ERASE_LINE = "\x1b[K";
const char* const ALL_PORTS_NAME = "all ports";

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
    // The width is taken from the shown form of each label, since DrawBlock pads that form and not
    // the raw one.
    for (const std::string& strLabel : m_labels)
        m_nLabelWidth = std::max(m_nLabelWidth, ShownText(strLabel).size());
}

void CFleetScreen::Status(size_t nPort, const std::string& strText)
{
    if (m_bQuiet)
        return;
    if (m_bTerminal)
        SetLine(nPort, strText, false, 0);
    else
        PrintPrefixed(nPort, strText);
}

// Off a terminal progress is dropped, because there each change would add another printed line.
void CFleetScreen::Progress(size_t nPort, int nPercent, const std::string& strTimeLeft)
{
    if (m_bTerminal && !m_bQuiet)
        SetLine(nPort, strTimeLeft, true, nPercent);
}

void CFleetScreen::Message(size_t nPort, const std::string& strText)
{
    ShowMessage(nPort, strText);
}

// Prints nothing itself: the flag makes SetLine store changes without drawing until Answer or
// Result lowers it.
void CFleetScreen::Question(size_t, const std::string&, bool bOnThisTerminal)
{
    if (!bOnThisTerminal)
        return;
    std::lock_guard<std::mutex> output(m_outputLock);
    m_bAsking = true;
}

void CFleetScreen::Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal)
{
    // ShowMessage must run before the lock is taken here: it locks the same mutex further down,
    // and std::mutex cannot be locked twice by one thread.
    if (!bOnThisTerminal && nPort != ALL_PORTS) {
        ShowMessage(nPort, strText + "\r\n" + strShown);
        return;
    }
    std::lock_guard<std::mutex> output(m_outputLock);
    // An answer for all ports belongs to no single line of the block, so question and answer are
    // printed as plain lines.
    if (!bOnThisTerminal) {
        for (const std::string& strLine : MessageLines(QuestionText(nPort, strText) + "\r\n  " + strShown))
            std::printf("%s\n", ShownText(strLine).c_str());
    }
    m_bAsking = false;
    if (m_bTerminal) {
        // The lines of the question below the block pushed it up: it is drawn afresh underneath.
        m_bBlockDrawn = false;
        DrawBlock();
    }
    std::fflush(stdout);
}

void CFleetScreen::Result(const std::vector<SUpdateOutcome>& outcomes)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    m_bAsking = false;
    // No block stands yet when no line was ever set, as in a quiet run without messages; the table
    // then still follows one.
    if (m_bTerminal && !m_bBlockDrawn)
        DrawBlock();
    std::printf("\n%s", FormatSummaryTable(outcomes).c_str());
    std::fflush(stdout);
}

// Lines "A", "" and "B" for port COM3 give "COM3:\r\n  A\r\n\r\n  B": an empty line gets no
// indent. It takes no lock, so Answer can call it while holding one.
std::string CFleetScreen::QuestionText(size_t nPort, const std::string& strText) const
{
    std::string strQuestion = (nPort == ALL_PORTS ? std::string(ALL_PORTS_NAME) : m_labels[nPort]) + ":";
    for (const std::string& strLine : MessageLines(strText))
        strQuestion += strLine.empty() ? std::string("\r\n") : "\r\n  " + strLine;
    return strQuestion;
}

// Messages pass in a quiet run too: m_bQuiet is not looked at here.
void CFleetScreen::ShowMessage(size_t nPort, const std::string& strText)
{
    if (m_bTerminal) {
        SetLine(nPort, OnOneLine(strText), false, 0);
        return;
    }
    for (const std::string& strLine : MessageLines(strText))
        PrintPrefixed(nPort, strLine);
}

void CFleetScreen::PrintPrefixed(size_t nPort, const std::string& strText)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    std::printf("%s: %s\n", ShownText(m_labels[nPort]).c_str(), ShownText(strText).c_str());
    // Each line shows when it is set, also while the other updates go on.
    std::fflush(stdout);
}

// The new state is stored even while a question is open, so the next drawing shows the latest text
// of each port. The comparison has to come before the assignments; it spares a redraw when nothing
// changed.
void CFleetScreen::SetLine(size_t nPort, const std::string& strText, bool bProgress, int nPercent)
{
    std::lock_guard<std::mutex> output(m_outputLock);
    SPortLine& line = m_lines[nPort];
    bool bSame = line.strText == strText && line.bProgress == bProgress && line.nPercent == nPercent;
    line.strText = strText;
    line.bProgress = bProgress;
    line.nPercent = nPercent;
    // A terminal that changed its size may have rewrapped the block: it is drawn anew below.
    if (TakeResize())
        m_bBlockDrawn = false;
    // An open question keeps the screen; the block is drawn again after the answer.
    if (!m_bAsking && (!bSame || !m_bBlockDrawn))
        DrawBlock();
}

void CFleetScreen::DrawBlock()
{
    size_t nWidth = UsableWidth(TerminalColumns());
    size_t nColumn = PortColumnWidth(m_nLabelWidth, nWidth);
    // Two columns go to the gap after the label: width 79 and column 10 leave 67. The comparison
    // keeps the unsigned subtraction from wrapping on a narrow terminal, where 1 is left; a width
    // of 0 is passed on as 0.
    size_t nTextWidth = nWidth == 0 ? 0 : std::max<size_t>(1, nWidth > nColumn + 2 ? nWidth - nColumn - 2 : 1);
    std::string strBlock;
    // Each line of the block ends with a newline, so the cursor rests just below it; with three
    // ports "\x1b[3A" returns to the first line. This holds only while nothing else was printed
    // since, which is why m_bBlockDrawn is lowered after a question or a resize.
    if (m_bBlockDrawn)
        strBlock = "\x1b[" + std::to_string(m_lines.size()) + "A";
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string strLabel = ShortenMiddle(ShownText(m_labels[i]), nColumn);
        strLabel.resize(nColumn, ' ');
        const SPortLine& line = m_lines[i];
        std::string strText = line.bProgress ? FitProgressLine(line.nPercent, line.strText, nTextWidth)
                                             : CutToWidth(ShownText(line.strText), nTextWidth);
        strBlock += "\r" + strLabel + "  " + strText + ERASE_LINE + "\n";
    }
    std::fputs(strBlock.c_str(), stdout);
    std::fflush(stdout);
    m_bBlockDrawn = true;
}
