// fleet_screen.h: CFleetScreen, the output of several updates that run at once, and their questions.
#ifndef PELMORA_FLEET_SCREEN_H
#define PELMORA_FLEET_SCREEN_H

#include <mutex>
#include <string>
#include <vector>

// On a terminal one line per port, redrawn in place, shows the port's status, progress or last
// message. Elsewhere every status text and every line of a message is printed as a line of its
// own, after the port's name. Any thread may call; a question is asked by one thread at a time.
class CFleetScreen {
public:
    CFleetScreen(const std::vector<std::string>& labels, bool bTerminal, bool bQuiet);

    void ShowStatus(size_t nPort, const std::string& strText);
    // On a terminal only: the bar of a running transfer.
    void ShowProgress(size_t nPort, const std::string& strBar);
    void ShowMessage(size_t nPort, const std::string& strText);
    // A line for the port that is printed also where status texts are not (--quiet).
    void ShowNote(size_t nPort, const std::string& strText);

    // Shows strText (its lines joined by "\r\n") for the port, or for all ports when nPort is
    // ALL_PORTS, and waits for y or n on the terminal. With bInterruptIsYes a Ctrl-C answers Yes.
    static const size_t ALL_PORTS = static_cast<size_t>(-1);
    bool Ask(size_t nPort, const std::string& strText, bool bInterruptIsYes);

    // Shows strText for all ports below their lines, as a question is shown, without asking it.
    void Announce(const std::string& strText);

    // Ends the block of port lines, so that what follows stands below it.
    void Close();

private:
    void PrintPrefixed(size_t nPort, const std::string& strText);
    // Prints strText after "who:", one indented line for each of its lines; the caller holds the
    // output lock.
    void PrintAddressed(size_t nPort, const std::string& strText);
    void SetLine(size_t nPort, const std::string& strText);
    void DrawBlock();

    std::mutex m_outputLock;
    std::mutex m_questionLock;
    std::vector<std::string> m_labels;
    std::vector<std::string> m_lines;
    size_t m_nLabelWidth;
    bool m_bTerminal;
    bool m_bQuiet;
    bool m_bBlockDrawn;
    bool m_bAsking;
};

#endif
