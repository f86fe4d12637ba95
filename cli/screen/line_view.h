// line_view.h: CLineView, the output of one update: its status texts and messages line by line, the progress line on a terminal.
#ifndef PELMORA_LINE_VIEW_H
#define PELMORA_LINE_VIEW_H

#include "update_view.h"

#include <mutex>
#include <string>
#include <vector>

class CLineView : public CUpdateView {
public:
    // bTerminal: standard output is a terminal, where the progress line is redrawn in place.
    // bQuiet: only messages, questions and the end are printed.
    CLineView(bool bTerminal, bool bQuiet);

    void Status(size_t nPort, const std::string& strText) override;
    void Progress(size_t nPort, int nPercent, const std::string& strTimeLeft) override;
    void Message(size_t nPort, const std::string& strText) override;
    void Question(size_t nPort, const std::string& strText, bool bOnThisTerminal) override;
    void Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal) override;
    void Result(const std::vector<SUpdateOutcome>& outcomes) override;
    std::string QuestionText(size_t nPort, const std::string& strText) const override;

private:
    // Prints a line of its own after whatever the progress line left; held back while a
    // question stands on the terminal. The caller holds m_lock.
    void PrintLine(const std::string& strText);
    void EndOpenLine();
    void DrawProgress();

    std::mutex m_lock;
    bool m_bTerminal;
    bool m_bQuiet;
    bool m_bProgressOpen;  // the progress line stands on the terminal, not yet ended
    bool m_bAsking;
    std::string m_strProgressShown;
    int m_nPercent;
    std::string m_strTimeLeft;
    std::vector<std::string> m_heldLines;
};

#endif
