// update_logger.h: CUpdateLogger, the record of each update attempt in the --log file, and CLoggedView, which writes it as each update ends.
#ifndef PELMORA_UPDATE_LOGGER_H
#define PELMORA_UPDATE_LOGGER_H

#include "port_naming.h"
#include "update_log.h"
#include "update_record.h"
#include "update_view.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The USB device behind a port, as the port listing tells it; each empty when unknown.
struct SPortIdentity {
    std::string strVendorId;
    std::string strProductId;
    std::string strSerialNumber;
    std::string strUsbLocation;
};

// The identity of the port that the updater opens as port, from the listing of the machine's
// ports; empty when the listing does not hold it or cannot be read.
SPortIdentity IdentityOf(const SPortChoice& port);

// Any thread may record. A record that cannot be written is lost with a warning on standard
// error; the updates go on. A record waits for another program's lock on the log until runEnds
// (may be empty) says that the run is ending, or for a bounded time.
class CUpdateLogger {
public:
    CUpdateLogger(CUpdateLog& log, const std::string& strPath, const std::string& strProgramVersion);

    void Record(const SUpdateOutcome& outcome, const SPortIdentity& identity, const std::function<bool()>& runEnds);
    const std::string& Path() const { return m_strPath; }

private:
    CUpdateLog& m_log;
    std::string m_strPath;
    std::string m_strProgramVersion;
    std::string m_strHost;
};

// The record that the logger writes of outcome, at ullUtcMs.
SUpdateRecord RecordOf(const SUpdateOutcome& outcome, const SPortIdentity& identity, uint64_t ullUtcMs);

// Passes every event on to the view it wraps and records each update in the log as it ends: at
// its Ended event, or at the run's Result for an update that the end of the program cut short.
// An update whose port went with its instrument as it was opened was no attempt: no record.
class CLoggedView : public CUpdateView {
public:
    CLoggedView(CUpdateView& view, CUpdateLogger& logger, const std::vector<SPortChoice>& ports);

    // From now on a record that waits for the log's lock gives up once runEnds says so; set
    // before the updates begin.
    void GiveUpWaitingWhen(const std::function<bool()>& runEnds) { m_runEnds = runEnds; }

    void Status(size_t nPort, const std::string& strText) override;
    void Progress(size_t nPort, int nPercent, const std::string& strTimeLeft) override;
    void Message(size_t nPort, const std::string& strText) override;
    void Question(size_t nPort, const std::string& strText, bool bOnThisTerminal) override;
    void Answer(size_t nPort, const std::string& strText, const std::string& strShown, bool bOnThisTerminal) override;
    void Ended(size_t nPort, const SUpdateOutcome& outcome) override;
    void Result(const std::vector<SUpdateOutcome>& outcomes) override;
    std::string QuestionText(size_t nPort, const std::string& strText) const override;

private:
    void RecordOnce(size_t nPort, const SUpdateOutcome& outcome);

    CUpdateView& m_view;
    CUpdateLogger& m_logger;
    std::vector<SPortIdentity> m_identities;
    std::mutex m_lock;
    std::vector<bool> m_recorded;
    std::function<bool()> m_runEnds;
};

#endif
