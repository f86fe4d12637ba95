// update_log.h: CUpdateLog, the file of --log: records appended whole and never truncated, each on disk before the next; and what a record needs of the system.
#ifndef PELMORA_UPDATE_LOG_H
#define PELMORA_UPDATE_LOG_H

#include <cstdint>
#include <mutex>
#include <string>

// Any thread may append. Each line goes to the file in one write of the whole line at its end,
// so that several processes appending to one file give whole lines that never interleave.
class CUpdateLog {
public:
    CUpdateLog() = default;
    CUpdateLog(const CUpdateLog&) = delete;
    CUpdateLog& operator=(const CUpdateLog&) = delete;
    ~CUpdateLog();

    // Opens strPath for appending, made when it is not there; false with the reason in *pstrError.
    bool Open(const std::string& strPath, std::string* pstrError);
    // Appends strLine and waits until the system has it on disk; false with the reason.
    bool Append(const std::string& strLine, std::string* pstrError);

private:
    std::mutex m_mutex;
    // The descriptor, or the HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) while none is open.
    intptr_t m_nFile = -1;
};

// The name of this machine, empty when the system does not tell it.
std::string HostName();
// The time of the system's clock, in milliseconds since 1970-01-01 UTC.
uint64_t UtcMillisecondsNow();

#endif
