// line_trace.h: CLineTrace, the transcript of one update for support: every byte on the line, the status texts and the messages.
#ifndef PELMORA_LINE_TRACE_H
#define PELMORA_LINE_TRACE_H

#include "line_observer.h"
#include "win32.h"

#include <cstdio>
#include <string>

// One line per read or write call: the milliseconds since the trace began, the direction, the
// bytes moved of those asked for, then the bytes in hexadecimal and as printable ASCII. A status
// text or a message takes a line of its own, each line of a message its own line. Used by one
// thread at a time.
class CLineTrace : public CLineObserver {
public:
    CLineTrace() = default;
    ~CLineTrace() override;
    CLineTrace(const CLineTrace&) = delete;
    CLineTrace& operator=(const CLineTrace&) = delete;

    // Creates strPath, or empties it; false, with errno telling why, when it cannot.
    bool Open(const std::string& strPath);
    bool IsOpen() const { return m_pFile != nullptr; }

    // Begins the transcript of an update on strPort; its times count from here.
    void Begin(const std::string& strPort);
    void Note(const char* pszKind, const char* pszText);

    void OnWrite(const BYTE* pBuf, int nAsked, int nDone) override;
    void OnRead(const BYTE* pBuf, int nAsked, int nDone) override;

private:
    void Transfer(const char* pszDirection, const BYTE* pBuf, int nAsked, int nDone);
    void Stamp(const char* pszKind);

    std::FILE* m_pFile = nullptr;
    DWORD m_dwStart = 0;
};

// The trace file for strPort when several ports are traced at once: the port's name, made safe
// for a file name, before the extension of strPath ("trace.txt" and "/dev/ttyACM0" give
// "trace-ttyACM0.txt").
std::string TraceFileForPort(const std::string& strPath, const std::string& strPort);

#endif
