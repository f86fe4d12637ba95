// line_trace.h: CLineTrace, the transcript of updates for support: every byte on the line in bursts, each frame on a line of its own, the texts shown and the answers given.
#ifndef PELMORA_LINE_TRACE_H
#define PELMORA_LINE_TRACE_H

#include "line_observer.h"
#include "win32.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Who wrote the transcript, and when and where: its first lines.
struct STraceHeader {
    std::string strProgram;  // "pelmora-cli 1.0"
    std::string strImage;    // "firmware 3.01, SHA-256 ..."
    std::string strStarted;  // "2026-12-24 10:01:02 UTC"
    std::string strCommand;  // the command line
    std::string strHost;     // the machine and its system
    std::string strPort;     // empty when not known yet (--wait)
};

// After the header, each update begins with "update on PORT"; then one line per event, its time in
// milliseconds since the update began, its kind and what it says:
//   write, read  one burst of calls in one direction: a line of text, or the bytes between other
//                events; the bytes moved of those asked for, in hexadecimal and as printable ASCII
//   wait         reads that found nothing, with how long they went on
//   frame        one frame of the transfer: its number, its try (1 to 4), its bytes as written,
//                the answer and the time from the frame's first byte to the answer
//   status, message, question, answer, note   a text shown or given, each once, its further
//                lines below it
// A failed write is remembered and the transcript goes on; the run reports it at its end. Used by
// one thread at a time.
class CLineTrace : public CLineObserver {
public:
    CLineTrace() = default;
    ~CLineTrace() override;
    CLineTrace(const CLineTrace&) = delete;
    CLineTrace& operator=(const CLineTrace&) = delete;

    // Creates strPath, or empties it, and writes the header through to the file; false, with
    // errno telling why, when either fails.
    bool Open(const std::string& strPath, const STraceHeader& header);
    bool IsOpen() const { return m_pFile != nullptr; }
    const std::string& Path() const { return m_strPath; }

    // Begins the transcript of an update on strPort; its times count from here.
    void Begin(const std::string& strPort);
    void Note(const char* pszKind, const char* pszText);
    // The tick that sends frame nFrame for the nTry-th time begins, and ends.
    void BeginFrame(int nFrame, int nTry);
    void EndFrame();

    void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
    void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;

    // The errno of the first write to the file that failed, 0 when none did.
    int WriteFailure() const { return m_nWriteErrno; }

private:
    enum class Burst { None, Write, Read, Wait };

    void Transfer(Burst direction, const BYTE* pBuf, int nAsked, int nDone);
    void TransferInFrame(bool bWrite, const BYTE* pBuf, int nAsked, int nDone);
    // Writes out the burst or the frame that is being gathered.
    void FlushPending();
    void FlushBurst();
    void FlushFrame();
    void Line(DWORD dwAt, const char* pszKind, const std::string& strText);
    void Write(const std::string& strText);
    DWORD Now() const;

    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    uint64_t m_ullStart = 0;
    int m_nWriteErrno = 0;

    Burst m_burst = Burst::None;
    DWORD m_dwBurstAt = 0;
    DWORD m_dwBurstEnd = 0;
    long m_nBurstAsked = 0;
    long m_nBurstCalls = 0;
    std::vector<BYTE> m_burstBytes;

    bool m_bInFrame = false;
    int m_nFrame = 0;
    int m_nTry = 0;
    DWORD m_dwFrameAt = 0;
    long m_nFrameAsked = 0;
    std::vector<BYTE> m_frameBytes;
    bool m_bAnswered = false;
    BYTE m_byAnswer = 0;
    DWORD m_dwAnswerAt = 0;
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
