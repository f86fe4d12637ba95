// update_logger.cpp: the record of an update from its outcome and its port's identity, written as the update ends.
#include "update_logger.h"

#include "port_enumerator.h"
#include "update_engine.h"

#include <cstdio>

// Turns the outcome of an update into one record in the log. CLoggedView sits between the updates
// and the real view: its constructor looks up the identity of each port, and its events go through
// to the wrapped view. Ended and Result both lead to RecordOnce, which claims the port's slot and
// calls CUpdateLogger::Record; that fills a record through RecordOf, formats it and appends it.
// The port index nPort ties everything together: it selects the same port in m_identities, in
// m_recorded and in the outcomes given to Result.
SPortIdentity IdentityOf(const SPortChoice& port)
{
    SPortIdentity identity;
    CPortInfoArray ports;
    try {
        ListMachinePorts(ports);
    } catch (const CString&) {
        return identity;
    }
    // Both sides of the comparison go through ChoiceName, so a port chosen by number and a listed
    // one are compared in the same form.
    const CString strName = ChoiceName(port);
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (ChoiceName(ChoiceOfListedPort(ports[i])) != strName)
            continue;
        identity.strVendorId = static_cast<const char*>(ports[i].m_strVendorId);
        identity.strProductId = static_cast<const char*>(ports[i].m_strProductId);
        identity.strSerialNumber = static_cast<const char*>(ports[i].m_strSerialNumber);
        identity.strUsbLocation = static_cast<const char*>(ports[i].m_strUsbLocation);
        break;
    }
    return identity;
}

SUpdateRecord RecordOf(const SUpdateOutcome& outcome, const SPortIdentity& identity, uint64_t ullUtcMs)
{
    // Host and program version stay empty here; CUpdateLogger::Record fills them in afterwards.
    SUpdateRecord record;
    record.m_ullUtcMs = ullUtcMs;
    CString strFirmware;
    // Two decimals keep a trailing zero: 3.0 becomes "3.00", not "3".
    strFirmware.Format("%.2f", FIRMWARE_VERSION);
    record.m_strFirmwareVersion = static_cast<const char*>(strFirmware);
    record.m_strImageSha256 = static_cast<const char*>(CarriedImageSha256());
    record.m_strPort = outcome.strPort;
    record.m_strVendorId = identity.strVendorId;
    record.m_strProductId = identity.strProductId;
    record.m_strSerialNumber = identity.strSerialNumber;
    record.m_strUsbLocation = identity.strUsbLocation;
    const SInstrumentFacts& facts = outcome.facts;
    record.m_strWakeUpReply = facts.strWakeUpReply;
    record.m_bVersionKnown = facts.bVersionKnown;
    record.m_strVersionBefore = facts.strVersion;
    // Without a reply, bBootloaderBranch is merely false and would read as "application"; the
    // branch stays empty instead and is written as null.
    if (!facts.strWakeUpReply.empty())
        record.m_strBranch = facts.bBootloaderBranch ? "bootloader" : "application";
    record.m_outcome = outcome.outcome;
    // The message box's own text, line breaks and all, unless the update ended on a note of its own.
    bool bBoxIsLast = !outcome.strMessageText.empty() && OnOneLine(outcome.strMessageText) == outcome.strMessage;
    // NoteMessage sets both texts together, but a declined question replaces strMessage alone and
    // may leave an earlier box's strMessageText behind. The comparison on one line detects that,
    // and strMessage is then kept.
    record.m_strMessage = bBoxIsLast ? outcome.strMessageText : outcome.strMessage;
    record.m_lBytesSent = facts.nBytesSent;
    record.m_lFramesSent = facts.nFramesSent;
    record.m_lRetries = facts.nRetries;
    record.m_ulDurationMs = outcome.ulMs;
    record.m_confirmation = facts.confirmation;
    record.m_strConfirmedVersion = facts.strConfirmedVersion;
    record.m_bLeftInBootloader = outcome.bLeftInBootloader;
    record.m_bUnplugged = outcome.bUnplugged;
    record.m_strNextStep = outcome.strNextStep;
    return record;
}

CUpdateLogger::CUpdateLogger(CUpdateLog& log, const std::string& strPath, const std::string& strProgramVersion)
    : m_log(log), m_strPath(strPath), m_strProgramVersion(strProgramVersion), m_strHost(HostName())
{
}

void CUpdateLogger::Record(const SUpdateOutcome& outcome, const SPortIdentity& identity,
                           const std::function<bool()>& runEnds)
{
    // The time is taken before Append waits for the log's lock, so a long wait does not shift it.
    // Records of several updates may therefore stand in the file out of time order.
    SUpdateRecord record = RecordOf(outcome, identity, UtcMillisecondsNow());
    record.m_strHost = m_strHost;
    record.m_strProgramVersion = m_strProgramVersion;
    std::string strError;
    if (!m_log.Append(FormatUpdateRecord(record), &strError, runEnds))
        std::fprintf(stderr, "pelmora-cli: warning: cannot write to the log %s: %s; the record of the update on %s is lost\n",
                     m_strPath.c_str(), strError.c_str(), outcome.strPort.c_str());
}

CLoggedView::CLoggedView(CUpdateView& view, CUpdateLogger& logger, const std::vector<SPortChoice>& ports)
    : m_view(view), m_logger(logger), m_recorded(ports.size(), false)
{
    // Looked up now and not when the update ends, because an instrument unplugged meanwhile would
    // no longer be in the listing. The order of ports is kept, so that nPort finds its own entry.
    for (const SPortChoice& port : ports)
        m_identities.push_back(IdentityOf(port));
}

void CLoggedView::Status(size_t nPort, const std::string& strText)
{
    m_view.Status(nPort, strText);
}

void CLoggedView::Progress(size_t nPort, int nPercent, const std::string& strTimeLeft)
{
    m_view.Progress(nPort, nPercent, strTimeLeft);
}

void CLoggedView::Message(size_t nPort, const std::string& strText)
{
    m_view.Message(nPort, strText);
}

void CLoggedView::Question(size_t nPort, const std::string& strText, bool bOnThisTerminal)
{
    m_view.Question(nPort, strText, bOnThisTerminal);
}

void CLoggedView::Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal)
{
    m_view.Answer(nPort, strText, strShown, bOnThisTerminal);
}

void CLoggedView::Ended(size_t nPort, const SUpdateOutcome& outcome)
{
    // The record is tried before the wrapped view hears of the end, so a wait for the log's lock
    // delays that view's Ended too.
    RecordOnce(nPort, outcome);
    m_view.Ended(nPort, outcome);
}

void CLoggedView::Result(const std::vector<SUpdateOutcome>& outcomes)
{
    // Ports already recorded at their Ended event are skipped by RecordOnce.
    for (size_t i = 0; i < outcomes.size(); ++i)
        RecordOnce(i, outcomes[i]);
    m_view.Result(outcomes);
}

std::string CLoggedView::QuestionText(size_t nPort, const std::string& strText) const
{
    return m_view.QuestionText(nPort, strText);
}

void CLoggedView::RecordOnce(size_t nPort, const SUpdateOutcome& outcome)
{
    {
        // Test and mark happen under one lock, so two threads that report the same port cannot
        // both write it. The lock is released before the write, which may wait long and would hold
        // up the other ports.
        std::lock_guard<std::mutex> lock(m_lock);
        if (nPort >= m_recorded.size() || m_recorded[nPort] || outcome.bVanishedAtOpen)
            return;
        // Marked before the write is tried: a record that fails to be written is not tried again
        // at Result.
        m_recorded[nPort] = true;
    }
    m_logger.Record(outcome, m_identities[nPort], m_runEnds);
}
