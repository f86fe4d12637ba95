// line_transcript.cpp: the lines of a transcript, its bursts and its frames.
#include "line_transcript.h"

#include "shown_text.h"

#include <cstdio>

namespace {

// Turns the reads, writes, texts and frames of an update into lines of text, each handed to m_sink
// once it is complete. Outside a frame, calls in one direction gather into a burst; between
// BeginFrame and Flush the writes gather into one frame, and the latest read after them decides
// its answer. Begin, Note and BeginFrame flush first, so what was gathered stands above what
// follows. Times count from the last Begin, which therefore has to come before the events it is to
// time.
const BYTE FRAME_ACCEPTED = 0x11;
// The text of a line stands after its time and kind; a text's further lines start there too.
const size_t TEXT_COLUMN = 22;

// DEL (0x7F) and the bytes from 0x80 up are left out as well as the control characters, so none of
// them reaches the text between the bars.
bool IsPrintable(BYTE by)
{
    return by >= 0x20 && by < 0x7F;
}

// Each byte gives a space and two digits, high half first: 0x5A 0x0D gives " 5a 0d". No bytes give
// an empty string, so callers append the result straight after a count.
std::string Hex(const std::vector<BYTE>& bytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string strHex;
    strHex.reserve(3 * bytes.size());
    for (BYTE by : bytes) {
        strHex += ' ';
        strHex += DIGITS[by >> 4];
        strHex += DIGITS[by & 0x0F];
    }
    return strHex;
}

std::string Printable(const std::vector<BYTE>& bytes)
{
    std::string strText;
    for (BYTE by : bytes)
        strText += IsPrintable(by) ? static_cast<char>(by) : '.';
    return strText;
}

// Hex gives three characters for one byte; dropping the leading space turns " 11" into "11".
std::string HexByte(BYTE by)
{
    return Hex(std::vector<BYTE>{by}).substr(1);
}

}  // namespace

std::string TranscriptHeader(const char* pszFrontEnd, const STraceHeader& header)
{
    std::string strHeader = std::string(pszFrontEnd) + " transcript\n"
                            "program  " + header.strProgram + "\n"
                            "image    " + header.strImage + "\n"
                            "started  " + header.strStarted + "\n"
                            "command  " + ShownText(header.strCommand) + "\n"
                            "host     " + ShownText(header.strHost) + "\n";
    if (!header.strPort.empty())
        strHeader += "port     " + ShownText(header.strPort) + "\n";
    return strHeader;
}

std::string TranscriptImage(double dVersion, const char* pszSha256)
{
    char szVersion[32];
    std::snprintf(szVersion, sizeof szVersion, "%.2f", dVersion);
    return std::string("firmware ") + szVersion + ", SHA-256 " + pszSha256;
}

void CLineTranscript::Begin(uint64_t ullNow, const std::string& strPort)
{
    // This has to come before m_ullStart changes: an unanswered frame is timed up to now, and both
    // ends of that span must count from the same start.
    Flush(ullNow);
    m_ullStart = ullNow;
    m_sink.Put("\nupdate on " + ShownText(strPort) + "\n");
}

void CLineTranscript::Note(uint64_t ullNow, const char* pszKind, const char* pszText)
{
    Flush(ullNow);
    // A message joins its lines with "\r\n"; each further line stands under the first.
    std::string strText;
    std::string strLine;
    for (const char* p = pszText; *p; ++p) {
        // Skipping this '\r' makes "\r\n" one break, while a lone '\r' or '\n' still breaks the
        // line. Looking at p[1] stays inside the text, as it is at worst the closing zero.
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        if (*p == '\n' || *p == '\r') {
            strText += ShownText(strLine) + "\n" + std::string(TEXT_COLUMN, ' ');
            strLine.clear();
        } else {
            strLine += *p;
        }
    }
    Line(Since(ullNow), pszKind, strText + ShownText(strLine));
}

void CLineTranscript::BeginFrame(uint64_t ullNow, int nFrame, int nTry)
{
    // FlushFrame reads the fields that are set below, so the previous frame has to go out first.
    Flush(ullNow);
    m_bInFrame = true;
    m_nFrame = nFrame;
    m_nTry = nTry;
    // Zero means that no byte of the frame has been asked for yet; TransferInFrame and FlushFrame
    // both go by it.
    m_nFrameAsked = 0;
    m_frameBytes.clear();
    m_bAnswered = false;
}

void CLineTranscript::OnWrite(uint64_t ullNow, const BYTE* pBuf, int nAsked, int nDone)
{
    if (m_bInFrame)
        TransferInFrame(Since(ullNow), true, pBuf, nAsked, nDone);
    else
        Transfer(Since(ullNow), Burst::Write, pBuf, nAsked, nDone);
}

void CLineTranscript::OnRead(uint64_t ullNow, const BYTE* pBuf, int nAsked, int nDone)
{
    if (m_bInFrame)
        TransferInFrame(Since(ullNow), false, pBuf, nAsked, nDone);
    else
        Transfer(Since(ullNow), nDone > 0 ? Burst::Read : Burst::Wait, pBuf, nAsked, nDone);
}

void CLineTranscript::Flush(uint64_t ullNow)
{
    // A burst can be open during a frame only from bytes read before its first write, so it goes
    // out ahead of the frame.
    FlushBurst();
    FlushFrame(Since(ullNow));
}

void CLineTranscript::Transfer(DWORD dwNow, Burst direction, const BYTE* pBuf, int nAsked, int nDone)
{
    if (m_burst != direction)
        FlushBurst();
    if (m_burst == Burst::None) {
        m_burst = direction;
        m_dwBurstAt = dwNow;
        m_nBurstAsked = 0;
        m_nBurstCalls = 0;
        m_burstBytes.clear();
    }
    m_dwBurstEnd = dwNow;
    m_nBurstAsked += nAsked;
    ++m_nBurstCalls;
    // A failed call, with nDone at 0 or below, adds no bytes but still counts in the bytes asked
    // for.
    m_burstBytes.insert(m_burstBytes.end(), pBuf, pBuf + (nDone > 0 ? nDone : 0));
    // A line of the text dialogue ends its burst.
    if (nDone > 0 && pBuf[nDone - 1] == '\n')
        FlushBurst();
}

void CLineTranscript::TransferInFrame(DWORD dwNow, bool bWrite, const BYTE* pBuf, int nAsked, int nDone)
{
    if (bWrite) {
        // A frame may take several writes; its time is that of the first one reported.
        if (m_nFrameAsked == 0)
            m_dwFrameAt = dwNow;
        m_nFrameAsked += nAsked;
        m_frameBytes.insert(m_frameBytes.end(), pBuf, pBuf + (nDone > 0 ? nDone : 0));
        return;
    }
    // Before the frame goes out the tick drains what came late: bytes of their own line.
    if (m_nFrameAsked == 0) {
        if (nDone > 0)
            Transfer(dwNow, Burst::Read, pBuf, nAsked, nDone);
        return;
    }
    FlushBurst();
    m_bAnswered = nDone > 0;
    m_byAnswer = nDone > 0 ? pBuf[0] : 0;
    m_dwAnswerAt = dwNow;
}

void CLineTranscript::FlushBurst()
{
    Burst burst = m_burst;
    // Cleared before the switch so that each way out leaves no burst open and the next Transfer
    // starts a new one.
    m_burst = Burst::None;
    switch (burst) {
    case Burst::None:
        return;
    case Burst::Wait:
        // The time runs from the first empty read reported to the last: reads at 100, 200 and 300
        // give "nothing for 200 ms, 3 reads".
        Line(m_dwBurstAt, "wait", "nothing for " + std::to_string(m_dwBurstEnd - m_dwBurstAt) + " ms, " +
                                      std::to_string(m_nBurstCalls) + (m_nBurstCalls == 1 ? " read" : " reads"));
        return;
    case Burst::Write:
    case Burst::Read:
        break;
    }
    Line(m_dwBurstAt, burst == Burst::Write ? "write" : "read",
         std::to_string(m_burstBytes.size()) + "/" + std::to_string(m_nBurstAsked) + Hex(m_burstBytes) + "  |" +
             Printable(m_burstBytes) + "|");
}

void CLineTranscript::FlushFrame(DWORD dwNow)
{
    if (!m_bInFrame)
        return;
    // Cleared ahead of the next test, so that a tick without a write also ends its frame.
    m_bInFrame = false;
    // A tick that sent nothing (the transfer ended before it) leaves no frame.
    if (m_nFrameAsked == 0)
        return;
    std::string strText = std::to_string(m_nFrame) + " try " + std::to_string(m_nTry) + "  " +
                          std::to_string(m_frameBytes.size()) + "/" + std::to_string(m_nFrameAsked) +
                          Hex(m_frameBytes) + "  ";
    // Without an answer the time runs up to the flush. A frame begun at 5000 and answered with
    // 0x11 at 5012 ends in "answer 11 accepted after 12 ms".
    DWORD dwAnswerAt = m_bAnswered ? m_dwAnswerAt : dwNow;
    std::string strAfter = " after " + std::to_string(dwAnswerAt - m_dwFrameAt) + " ms";
    if (m_bAnswered)
        strText += "answer " + HexByte(m_byAnswer) + (m_byAnswer == FRAME_ACCEPTED ? " accepted" : " refused") + strAfter;
    else
        strText += "no answer" + strAfter;
    Line(m_dwFrameAt, "frame", strText);
}

void CLineTranscript::Line(DWORD dwAt, const char* pszKind, const std::string& strText)
{
    char szStamp[32];
    // The stamp is 8 + 5 + 8 + 1 = 22 characters wide, which TEXT_COLUMN must match; a longer time
    // or kind pushes the text to the right.
    std::snprintf(szStamp, sizeof szStamp, "%8lu ms  %-8s ", static_cast<unsigned long>(dwAt), pszKind);
    m_sink.Put(szStamp + strText + "\n");
}

DWORD CLineTranscript::Since(uint64_t ullNow) const
{
    return static_cast<DWORD>(ullNow - m_ullStart);
}
