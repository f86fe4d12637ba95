// json_view.h: CJsonView, --json: one JSON object per event of the updates on standard output, and the objects that the front ends print of their own.
#ifndef PELMORA_JSON_VIEW_H
#define PELMORA_JSON_VIEW_H

#include "update_view.h"

#include <mutex>
#include <string>
#include <vector>

// Every object is one line, written whole. Each names its "event" and the "port" it concerns
// (null for the whole run): status, progress (whole percent), message, question, answer, result
// (one per update as it ends), and, when bSummary, the run's summary after the last result.
class CJsonView : public CUpdateView {
public:
    CJsonView(const std::vector<std::string>& labels, bool bSummary);

    void Status(size_t nPort, const std::string& strText) override;
    void Progress(size_t nPort, int nPercent, const std::string& strTimeLeft) override;
    void Message(size_t nPort, const std::string& strText) override;
    void Question(size_t nPort, const std::string& strText, bool bOnThisTerminal) override;
    void Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal) override;
    void Ended(size_t nPort, const SUpdateOutcome& outcome) override;
    void Result(const std::vector<SUpdateOutcome>& outcomes) override;
    std::string QuestionText(size_t nPort, const std::string& strText) const override;

private:
    std::string PortJson(size_t nPort) const;
    void Print(const std::string& strLine);

    std::vector<std::string> m_labels;
    bool m_bSummary;
    std::mutex m_lock;
    std::vector<int> m_lastPercent;
    std::vector<bool> m_ended;
};

// Prints one JSON object as a line of standard output and flushes it.
void PrintJsonLine(const std::string& strJson);

// {"event":"status","port":null,"text":...}: a status of the whole run, such as the wait for an instrument.
std::string JsonRunStatus(const std::string& strText);
// {"event":"message","port":null,"text":...}: a message of the whole run.
std::string JsonRunMessage(const std::string& strText);
// {"event":"found","port":...,"serial_number":...}: the instrument's port that the run takes, and
// the serial number of its USB device when one is known.
std::string JsonFound(const std::string& strPort, const std::string& strSerialNumber = std::string());
// {"event":"result",...} of one update.
std::string JsonResult(const SUpdateOutcome& outcome);
// {"event":"summary","updated":N,"failed":N,"declined":N,"interrupted":N,"exit_status":S}, with
// "left_in_bootloader":[PORT,...] before the status when updates left instruments there.
std::string JsonSummary(const std::vector<SUpdateOutcome>& outcomes, int nExitStatus);

#endif
