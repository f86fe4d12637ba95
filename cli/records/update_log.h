// update_log.h: CUpdateLog, the file of --log: records appended whole, each on a line of its own and on disk before the next; and what a record needs of the system.
#ifndef PELMORA_UPDATE_LOG_H
#define PELMORA_UPDATE_LOG_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Any thread may append. Each line goes to the file in one write of the whole line at its end,
// so that several processes appending to one file give whole lines that never interleave. What
// was there is kept, with one exception: a line that this process could write only in part (a
// full disk, a limit on the file's size) is taken back, so that the next record does not begin
// inside it. A file that ends inside another writer's line gets a line end before the record;
// the programs that log to one file take turns through a lock on it, so that none mistakes
// another's line in progress for a broken one.
class CUpdateLog {
public:
    CUpdateLog() = default;
    CUpdateLog(const CUpdateLog&) = delete;
    CUpdateLog& operator=(const CUpdateLog&) = delete;
    ~CUpdateLog();

    // Opens strPath for appending, made when it is not there; false with the reason in *pstrError.
    bool Open(const std::string& strPath, std::string* pstrError);
    // Appends strLine (one line, its line end included) and waits until the system has it on
    // disk; false with the reason, the part written taken back. While another program holds the
    // file's lock the record waits, until runEnds (may be empty) says that the run is ending or
    // for LOG_LOCK_LIMIT_MS at most; then nothing is written, and false says why.
    bool Append(const std::string& strLine, std::string* pstrError,
                const std::function<bool()>& runEnds = std::function<bool()>());

private:
    std::mutex m_mutex;
    // The descriptor, or the HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) while none is open.
    intptr_t m_nFile = -1;
    // Opened again to take back a cut line where the appending handle cannot shorten the file.
    std::string m_strPath;
};

// The name of this machine, empty when the system does not tell it.
std::string HostName();
// The time of the system's clock, in milliseconds since 1970-01-01 UTC.
uint64_t UtcMillisecondsNow();

#endif
