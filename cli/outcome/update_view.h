// update_view.h: CUpdateView, what pelmora-cli shows of its updates, as events that each kind of output renders its own way.
#ifndef PELMORA_UPDATE_VIEW_H
#define PELMORA_UPDATE_VIEW_H

#include "update_outcome.h"

#include <cstddef>
#include <string>
#include <vector>

// Ports are named by their index in the run; a question of the whole run is addressed to ALL_PORTS.
// Texts of messages and questions join their lines with "\r\n". Any thread may send an event.
class CUpdateView {
public:
    static const size_t ALL_PORTS = static_cast<size_t>(-1);

    virtual ~CUpdateView() = default;

    virtual void Status(size_t nPort, const std::string& strText) = 0;
    // The share of the image sent, with the time left ("1:05 left") or empty when none is known.
    virtual void Progress(size_t nPort, int nPercent, const std::string& strTimeLeft) = 0;
    virtual void Message(size_t nPort, const std::string& strText) = 0;
    // A question opens. bOnThisTerminal: it is typed on the terminal this view writes to, and
    // the view keeps that terminal still until the answer.
    virtual void Question(size_t nPort, const std::string& strText, bool bOnThisTerminal) = 0;
    // The question strText is answered, as strShown tells ("[y/n] y (--yes)").
    virtual void Answer(size_t nPort, const std::string& strText, const std::string& strShown,
                        bool bOnThisTerminal) = 0;
    // The update of nPort has ended so; it comes before the run's Result, except for an update
    // that the end of the program cut short.
    virtual void Ended(size_t, const SUpdateOutcome&) {}
    // How every update of the run ended; the last event.
    virtual void Result(const std::vector<SUpdateOutcome>& outcomes) = 0;

    // The text that the terminal shows for the question strText of nPort.
    virtual std::string QuestionText(size_t nPort, const std::string& strText) const = 0;
};

#endif
