// line_transcript.h: CLineTranscript, the text of the transcript of updates for support that every front end gives: its header, the bytes on the line in bursts, each frame on a line of its own, the texts shown and the answers given.
#ifndef PELMORA_LINE_TRANSCRIPT_H
#define PELMORA_LINE_TRANSCRIPT_H

#include "win32.h"

#include <cstdint>
#include <string>
#include <vector>

// Who wrote the transcript, and when and where: its first lines.
struct STraceHeader {
    std::string strProgram;  // "pelmora-cli 1.0"
    std::string strImage;    // "firmware 3.01, SHA-256 ...", as TranscriptImage gives it
    std::string strStarted;  // "2026-12-24 10:01:02 UTC"
    std::string strCommand;  // the command line
    std::string strHost;     // the machine and its system
    std::string strPort;     // empty when not known yet (--wait)
};

// The header's lines, the first naming the front end: "pelmora-cli transcript".
std::string TranscriptHeader(const char* pszFrontEnd, const STraceHeader& header);

// The image a transcript names: "firmware 3.01, SHA-256 " and the digest.
std::string TranscriptImage(double dVersion, const char* pszSha256);

// Where the finished lines of a transcript go, as they are finished.
class CTranscriptSink {
public:
    virtual void Put(const std::string& strText) = 0;

protected:
    ~CTranscriptSink() = default;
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
// Every call takes the time of its caller's clock in milliseconds; the times of an update count
// from its Begin. The texts that come from outside (port, notes, header) are escaped with
// ShownText. Used by one thread at a time.
class CLineTranscript {
public:
    explicit CLineTranscript(CTranscriptSink& sink) : m_sink(sink) {}
    CLineTranscript(const CLineTranscript&) = delete;
    CLineTranscript& operator=(const CLineTranscript&) = delete;

    void Begin(uint64_t ullNow, const std::string& strPort);
    void Note(uint64_t ullNow, const char* pszKind, const char* pszText);
    // The tick that sends frame nFrame for the nTry-th time begins; Flush ends it.
    void BeginFrame(uint64_t ullNow, int nFrame, int nTry);
    void OnWrite(uint64_t ullNow, const BYTE* pBuf, int nAsked, int nDone);
    void OnRead(uint64_t ullNow, const BYTE* pBuf, int nAsked, int nDone);
    // Writes out the burst or the frame that is being gathered.
    void Flush(uint64_t ullNow);

private:
    enum class Burst { None, Write, Read, Wait };

    void Transfer(DWORD dwNow, Burst direction, const BYTE* pBuf, int nAsked, int nDone);
    void TransferInFrame(DWORD dwNow, bool bWrite, const BYTE* pBuf, int nAsked, int nDone);
    void FlushBurst();
    void FlushFrame(DWORD dwNow);
    void Line(DWORD dwAt, const char* pszKind, const std::string& strText);
    DWORD Since(uint64_t ullNow) const;

    CTranscriptSink& m_sink;
    uint64_t m_ullStart = 0;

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

#endif
