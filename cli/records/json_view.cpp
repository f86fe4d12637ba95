// json_view.cpp: the events of the updates as JSON lines.
#include "json_view.h"

#include "json_text.h"
#include "update_record.h"
#include "update_outcome.h"

#include <cstdio>

namespace {

// Puts "event" and "port" first in an object, and callers chain their own fields after them.
// strPortJson goes in as it stands, so it must already be JSON: a name quoted by JsonString, or
// NO_PORT.
CJsonObject Event(const char* pszEvent, const std::string& strPortJson)
{
    CJsonObject event;
    event.Text("event", pszEvent).Json("port", strPortJson);
    return event;
}

// The JSON literal null. Passed through JsonString it would become the text "null", which reads as
// a port of that name.
const char* const NO_PORT = "null";

}  // namespace

// Takes no lock. Lines of a CJsonView go through Print, which holds m_lock around this call.
void PrintJsonLine(const std::string& strJson)
{
    // The line break joins the text before the write, so that one fwrite carries the whole line.
    std::string strLine = strJson + "\n";
    std::fwrite(strLine.data(), 1, strLine.size(), stdout);
    std::fflush(stdout);
}

std::string JsonRunStatus(const std::string& strText)
{
    return Event("status", NO_PORT).Text("text", strText).Close();
}

std::string JsonRunMessage(const std::string& strText)
{
    return Event("message", NO_PORT).Text("text", strText).Close();
}

std::string JsonFound(const std::string& strPort, const std::string& strSerialNumber)
{
    CJsonObject found = Event("found", JsonString(strPort));
    // An unknown serial number leaves the field out instead of giving an empty text.
    if (!strSerialNumber.empty())
        found.Text("serial_number", strSerialNumber);
    return found.Close();
}

std::string JsonResult(const SUpdateOutcome& outcome)
{
    CJsonObject result = Event("result", JsonString(outcome.strPort));
    result.Text("result", OutcomeName(outcome.outcome))
        .Text("message", outcome.strMessage)
        .Number("duration_ms", static_cast<long long>(outcome.ulMs));
    AddConfirmedVersion(&result, outcome.facts.confirmation, outcome.facts.strConfirmedVersion);
    AddBootloaderStanding(&result, outcome.bLeftInBootloader, outcome.bUnplugged, outcome.strNextStep);
    return result.Close();
}

std::string JsonSummary(const std::vector<SUpdateOutcome>& outcomes, int nExitStatus)
{
    // Sets the order of the counts in the summary. A kind that no update ended with still appears,
    // as 0: two updated and one failed give 2, 1, 0, 0, 0.
    const Outcome KINDS[] = {Outcome::Updated, Outcome::Failed, Outcome::Declined, Outcome::Interrupted, Outcome::Sent};
    CJsonObject summary = Event("summary", NO_PORT);
    for (Outcome kind : KINDS) {
        long long nCount = 0;
        for (const SUpdateOutcome& outcome : outcomes)
            nCount += outcome.outcome == kind ? 1 : 0;
        summary.Number(OutcomeName(kind), nCount);
    }
    std::string strWaiting;
    for (const SUpdateOutcome& outcome : outcomes) {
        // The comma goes before each name but the first: COM3 and COM7 give "COM3","COM7", which
        // the brackets below make an array.
        if (outcome.bLeftInBootloader)
            strWaiting += (strWaiting.empty() ? "" : ",") + JsonString(outcome.strPort);
    }
    if (!strWaiting.empty())
        summary.Json("left_in_bootloader", "[" + strWaiting + "]");
    return summary.Number("exit_status", nExitStatus).Close();
}

// Ports are known by their index in labels, so both lists get its size. No percentage is -1, so a
// first progress of 0 is printed too.
CJsonView::CJsonView(const std::vector<std::string>& labels, bool bSummary)
    : m_labels(labels), m_bSummary(bSummary), m_lastPercent(labels.size(), -1), m_ended(labels.size(), false)
{
}

std::string CJsonView::PortJson(size_t nPort) const
{
    return nPort < m_labels.size() ? JsonString(m_labels[nPort]) : NO_PORT;
}

// Takes m_lock itself, and a std::mutex cannot be locked twice by one thread: a caller must have
// let go of the lock first.
void CJsonView::Print(const std::string& strLine)
{
    std::lock_guard<std::mutex> lock(m_lock);
    PrintJsonLine(strLine);
}

void CJsonView::Status(size_t nPort, const std::string& strText)
{
    Print(Event("status", PortJson(nPort)).Text("text", strText).Close());
}

void CJsonView::Progress(size_t nPort, int nPercent, const std::string&)
{
    // One object per whole percent: the ticks repeat a share many times over.
    {
        // The block ends before Print is called, as Print needs the same lock.
        std::lock_guard<std::mutex> lock(m_lock);
        // Compares with the last share only: 41, 41, 42 prints two objects, and a fall back to 41
        // would print a third. A port outside the list prints nothing.
        if (nPort >= m_lastPercent.size() || m_lastPercent[nPort] == nPercent)
            return;
        m_lastPercent[nPort] = nPercent;
    }
    Print(Event("progress", PortJson(nPort)).Number("percent", nPercent).Close());
}

void CJsonView::Message(size_t nPort, const std::string& strText)
{
    Print(Event("message", PortJson(nPort)).Text("text", strText).Close());
}

void CJsonView::Question(size_t nPort, const std::string& strText, bool)
{
    Print(Event("question", PortJson(nPort)).Text("text", strText).Close());
}

// Only the first seven characters decide, so the words on who answered may vary. Anything else, a
// shorter text included, counts as withdrawn; the full text still goes out as "shown".
void CJsonView::Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool)
{
    // strShown begins "[y/n] y" or "[y/n] n", and says who answered.
    const char* pszAnswer = strShown.compare(0, 7, "[y/n] y") == 0   ? "yes"
                            : strShown.compare(0, 7, "[y/n] n") == 0 ? "no"
                                                                     : "withdrawn";
    Print(Event("answer", PortJson(nPort))
              .Text("question", strText)
              .Text("answer", pszAnswer)
              .Text("shown", strShown)
              .Close());
}

void CJsonView::Ended(size_t nPort, const SUpdateOutcome& outcome)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The check and the mark share one lock, so two threads ending the same port print one
        // result. An outcome with bVanishedAtOpen prints none and leaves the port unmarked, so a
        // later outcome of that port can still be printed.
        if (nPort >= m_ended.size() || m_ended[nPort] || outcome.bVanishedAtOpen)
            return;
        m_ended[nPort] = true;
    }
    Print(JsonResult(outcome));
}

void CJsonView::Result(const std::vector<SUpdateOutcome>& outcomes)
{
    // Position i in outcomes must be the port's index. Ended skips the ports whose result is
    // already out, so this adds just the ones still owed, before the summary.
    for (size_t i = 0; i < outcomes.size(); ++i)
        Ended(i, outcomes[i]);
    if (!m_bSummary)
        return;
    Print(JsonSummary(outcomes, ExitStatusOf(outcomes)));
}

std::string CJsonView::QuestionText(size_t, const std::string& strText) const
{
    return strText;
}
