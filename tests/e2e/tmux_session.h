// tmux_session.h: TmuxSession, a shell in a tmux window of a given size, driven as a user would: keys sent, the screen read.
#ifndef PELMORA_E2E_TMUX_SESSION_H
#define PELMORA_E2E_TMUX_SESSION_H

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Each session runs on a tmux server of its own, so that tests side by side share nothing. The
// shell's prompt is PROMPT, alone at the start of its line.
class TmuxSession {
public:
    static const char* const PROMPT;

    TmuxSession() = default;
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // False with the reason in *pError when tmux is missing or would not start.
    bool Start(int nColumns, int nRows, std::string* pError);

    // Types strText and presses Enter.
    void Run(const std::string& strCommand);
    // Sends keys in tmux's names ("C-c", "y", "Enter").
    void Keys(const std::vector<std::string>& keys);
    void Resize(int nColumns, int nRows);
    // Closes the window as a user closing the terminal would: the terminal hangs up.
    void HangUp();

    // The screen now, one text per row; wrapped rows joined into the line that they continue.
    std::vector<std::string> Screen() const;
    // Waits until some line of the screen contains strText; false when none did within `timeout`.
    bool WaitForText(const std::string& strText, std::chrono::milliseconds timeout) const;
    // Waits until nLines lines of the screen contain strText; false when fewer did within `timeout`.
    bool WaitForLines(const std::string& strText, size_t nLines, std::chrono::milliseconds timeout) const;
    // The lines of the screen now that contain strText.
    size_t LinesWith(const std::string& strText) const;
    // The screen as one text, for the messages of failed checks.
    std::string ScreenText() const;

private:
    std::string Tmux(const std::string& strArguments) const;

    std::string m_strSocket;
};

#endif
