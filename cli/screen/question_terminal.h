// question_terminal.h: CQuestionTerminal, the terminal on which pelmora-cli asks its y/n questions, never a redirected output.
#ifndef PELMORA_QUESTION_TERMINAL_H
#define PELMORA_QUESTION_TERMINAL_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

enum class Reply { Yes, No, Withdrawn };

// The answers are typed on standard input when it is a terminal, otherwise on the program's
// controlling terminal. The question goes to standard output when that is a terminal, else to
// standard error when that is one, else to the controlling terminal. Without a terminal to type
// on there is none, nor while the program runs in the background of its terminal (a shell's &),
// where a read would stop the whole process. One question at a time; any thread may ask.
class CQuestionTerminal {
public:
    CQuestionTerminal();
    ~CQuestionTerminal();
    CQuestionTerminal(const CQuestionTerminal&) = delete;
    CQuestionTerminal& operator=(const CQuestionTerminal&) = delete;

    bool Available() const;
    // The question is shown on standard output, among the program's other lines.
    bool OnStandardOutput() const;

    // Shows strText (lines joined by "\r\n") and a "[y/n] " prompt and waits for y or n. The end
    // of input answers No. Yes at once when insists() says so (a second Ctrl-C). As soon as
    // stillApplies() turns false the question is taken down: its line ended, a note that it no
    // longer applies, and whatever was typed ahead discarded.
    Reply Ask(const std::string& strText, const std::function<bool()>& stillApplies,
              const std::function<bool()>& insists);

    // A question is open now; another would wait for its answer.
    bool Busy() const { return m_bAsking; }

    // Ends the prompt's line if a question stands open, as the program ends under it.
    void EndOpenPrompt();

private:
    // False while another process group than the program's has the terminal's foreground.
    bool InForeground() const;
    Reply WaitForReply(const std::string& strText, const std::function<bool()>& stillApplies,
                       const std::function<bool()>& insists);
    void Show(const std::string& strText);
    // Waits up to nWaitMs for a typed line; false when none came.
    bool ReadLine(int nWaitMs, std::string* pstrLine, bool* pbClosed);
    void DiscardTypedAhead();

    std::mutex m_questionLock;
    int m_nInput;
    int m_nOutput;
    int m_nOwnTerminal;  // the controlling terminal, opened for the questions; -1 when not
    bool m_bOnStandardOutput;
    std::atomic<bool> m_bPromptOpen;
    std::atomic<bool> m_bAsking;
    std::string m_strPending;
};

// The note on the terminal when the question has been taken down.
extern const char* const QUESTION_WITHDRAWN_TEXT;

#endif
