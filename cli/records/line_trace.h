// line_trace.h: CLineTrace, the transcript of updates for support in a file, and the names of the trace files of several ports.
#ifndef PELMORA_LINE_TRACE_H
#define PELMORA_LINE_TRACE_H

#include "transcript_observer.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The transcript of updates in a file, each line written through as it is finished, its times on
// the precise clock. A failed write is remembered and the transcript goes on; the run reports it
// at its end. Its update's thread writes it; another thread may end it at any time (EndWith), as
// the program ends under an update that is still running.
class CLineTrace : public CTranscriptObserver {
public:
    CLineTrace() = default;
    ~CLineTrace() override;

    // The transcript's events, one thread's at a time with EndWith; nothing once it has ended.
    void Begin(const std::string& strPort);
    void Note(const char* pszKind, const char* pszText);
    void BeginFrame(int nFrame, int nTry);
    void EndFrame();
    void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
    void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;
    // Writes out what was gathered and then the last line, pszText of kind pszKind.
    void EndWith(const char* pszKind, const char* pszText);

    // Creates strPath, or empties it, and writes the header through to the file; false, with
    // errno telling why, when either fails.
    bool Open(const std::string& strPath, const STraceHeader& header);
    bool IsOpen() const { return m_pFile != nullptr; }
    const std::string& Path() const { return m_strPath; }

    // The errno of the first write to the file that failed, 0 when none did.
    int WriteFailure() const { return m_nWriteErrno; }

private:
    bool IsRecording() const override { return IsOpen(); }
    uint64_t Now() const override;
    void Put(const std::string& strText) override;

    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    int m_nWriteErrno = 0;
    std::mutex m_lock;
    bool m_bEnded = false;
};

// The trace file for strPort when several ports are traced at once: the port's name, made safe
// for a file name, before the extension of strPath ("trace.txt" and "/dev/ttyACM0" give
// "trace-ttyACM0.txt").
std::string TraceFileForPort(const std::string& strPath, const std::string& strPort);

// strFile, or the first of strFile with "-2", "-3" ... before its extension that is neither in
// taken, in any letter case (some file systems do not tell them apart), nor claimed by isInUse.
std::string DistinctFileName(const std::string& strFile, const std::vector<std::string>& taken,
                             const std::function<bool(const std::string&)>& isInUse);

// The trace files of several ports, one each: names that would be the same, also in another
// letter case, get "-2", "-3" ... before the extension.
std::vector<std::string> TraceFilesForPorts(const std::string& strPath, const std::vector<std::string>& ports);

#endif
