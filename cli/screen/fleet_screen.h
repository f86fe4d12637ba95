// fleet_screen.h: CFleetScreen, the output of several updates that run at once.
#ifndef PELMORA_FLEET_SCREEN_H
#define PELMORA_FLEET_SCREEN_H

#include "update_view.h"

#include <mutex>
#include <string>
#include <vector>

// On a terminal one line per port, redrawn in place and fitted to the terminal's width, shows the
// port's status, progress or last message. Elsewhere every status text and every line of a
// message is printed as a line of its own, after the port's name. The run ends with a table.
class CFleetScreen : public CUpdateView {
public:
    CFleetScreen(const std::vector<std::string>& labels, bool bTerminal, bool bQuiet);

    void Status(size_t nPort, const std::string& strText) override;
    void Progress(size_t nPort, int nPercent, const std::string& strTimeLeft) override;
    void Message(size_t nPort, const std::string& strText) override;
    void Question(size_t nPort, const std::string& strText, bool bOnThisTerminal) override;
    void Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal) override;
    void Result(const std::vector<SUpdateOutcome>& outcomes) override;
    // The question after "who:", one indented line for each of its lines.
    std::string QuestionText(size_t nPort, const std::string& strText) const override;

private:
    void ShowMessage(size_t nPort, const std::string& strText);
    void PrintPrefixed(size_t nPort, const std::string& strText);
    // A port's line shows strText, or a progress bar when bProgress.
    void SetLine(size_t nPort, const std::string& strText, bool bProgress, int nPercent);
    // The caller holds the lock.
    void DrawBlock();

    struct SPortLine {
        std::string strText;  // a status text or a message; the time left beside a bar
        bool bProgress = false;
        int nPercent = 0;
    };

    std::mutex m_outputLock;
    std::vector<std::string> m_labels;
    std::vector<SPortLine> m_lines;
    size_t m_nLabelWidth;
    bool m_bTerminal;
    bool m_bQuiet;
    bool m_bBlockDrawn;
    bool m_bAsking;
};

#endif
