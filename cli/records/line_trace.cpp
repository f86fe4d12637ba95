// line_trace.cpp: the transcript file of updates, its bursts and its frames.
#include "line_trace.h"

#include "precise_clock.h"
#include "shown_text.h"

#include <cerrno>
#include <cstring>

namespace {

const BYTE FRAME_ACCEPTED = 0x11;
// The text of a line stands after its time and kind; a text's further lines start there too.
const size_t TEXT_COLUMN = 22;

bool IsPrintable(BYTE by)
{
    return by >= 0x20 && by < 0x7F;
}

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

std::string HexByte(BYTE by)
{
    return Hex(std::vector<BYTE>{by}).substr(1);
}

// The last part of a port's name, with anything that could steer the path (a separator, "..",
// a drive colon) or trouble a shell turned into '_'.
std::string SafeNamePart(const std::string& strPort)
{
    std::string::size_type nSlash = strPort.find_last_of("/\\");
    std::string strName = nSlash == std::string::npos ? strPort : strPort.substr(nSlash + 1);
    for (char& c : strName) {
        bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!bPlain)
            c = '_';
    }
    return strName.empty() ? std::string("port") : strName;
}

std::string LowerCase(std::string strText)
{
    for (char& c : strText) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return strText;
}

// strPath as stem and extension: "a/t.txt" gives "a/t" and ".txt".
void SplitExtension(const std::string& strPath, std::string* pstrStem, std::string* pstrExtension)
{
    std::string::size_type nSeparator = strPath.find_last_of("/\\");
    std::string::size_type nDot = strPath.rfind('.');
    bool bHasExtension = nDot != std::string::npos && nDot > 0 &&
                         (nSeparator == std::string::npos || nDot > nSeparator + 1);
    *pstrStem = bHasExtension ? strPath.substr(0, nDot) : strPath;
    *pstrExtension = bHasExtension ? strPath.substr(nDot) : std::string();
}

}  // namespace

CLineTrace::~CLineTrace()
{
    if (!m_pFile)
        return;
    FlushPending();
    std::fclose(m_pFile);
}

bool CLineTrace::Open(const std::string& strPath, const STraceHeader& header)
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_strPath = strPath;
    m_pFile = std::fopen(strPath.c_str(), "w");
    if (!m_pFile)
        return false;
    std::string strHeader = "pelmora-cli transcript\n"
                            "program  " + header.strProgram + "\n"
                            "image    " + header.strImage + "\n"
                            "started  " + header.strStarted + "\n"
                            "command  " + ShownText(header.strCommand) + "\n"
                            "host     " + ShownText(header.strHost) + "\n";
    if (!header.strPort.empty())
        strHeader += "port     " + ShownText(header.strPort) + "\n";
    // Written through now: a file that takes nothing is found before any port is touched.
    if (std::fputs(strHeader.c_str(), m_pFile) < 0 || std::fflush(m_pFile) != 0) {
        int nErrno = errno;
        std::fclose(m_pFile);
        m_pFile = nullptr;
        errno = nErrno;
        return false;
    }
    return true;
}

void CLineTrace::Begin(const std::string& strPort)
{
    if (m_pFile)
        FlushPending();
    m_ullStart = PreciseMilliseconds();
    if (m_pFile)
        Write("\nupdate on " + ShownText(strPort) + "\n");
}

void CLineTrace::Note(const char* pszKind, const char* pszText)
{
    if (!m_pFile)
        return;
    FlushPending();
    // A message joins its lines with "\r\n"; each further line stands under the first.
    std::string strText;
    std::string strLine;
    for (const char* p = pszText; *p; ++p) {
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        if (*p == '\n' || *p == '\r') {
            strText += ShownText(strLine) + "\n" + std::string(TEXT_COLUMN, ' ');
            strLine.clear();
        } else {
            strLine += *p;
        }
    }
    Line(Now(), pszKind, strText + ShownText(strLine));
}

void CLineTrace::BeginFrame(int nFrame, int nTry)
{
    if (!m_pFile)
        return;
    FlushPending();
    m_bInFrame = true;
    m_nFrame = nFrame;
    m_nTry = nTry;
    m_nFrameAsked = 0;
    m_frameBytes.clear();
    m_bAnswered = false;
}

void CLineTrace::EndFrame()
{
    if (m_pFile)
        FlushPending();
}

void CLineTrace::OnWrite(const BYTE* pBuf, int nAsked, int nDone)
{
    if (!m_pFile)
        return;
    if (m_bInFrame)
        TransferInFrame(true, pBuf, nAsked, nDone);
    else
        Transfer(Burst::Write, pBuf, nAsked, nDone);
}

void CLineTrace::OnRead(const BYTE* pBuf, int nAsked, int nDone)
{
    if (!m_pFile)
        return;
    if (m_bInFrame)
        TransferInFrame(false, pBuf, nAsked, nDone);
    else
        Transfer(nDone > 0 ? Burst::Read : Burst::Wait, pBuf, nAsked, nDone);
}

void CLineTrace::Transfer(Burst direction, const BYTE* pBuf, int nAsked, int nDone)
{
    if (m_burst != direction)
        FlushBurst();
    DWORD dwNow = Now();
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
    m_burstBytes.insert(m_burstBytes.end(), pBuf, pBuf + (nDone > 0 ? nDone : 0));
    // A line of the text dialogue ends its burst.
    if (nDone > 0 && pBuf[nDone - 1] == '\n')
        FlushBurst();
}

void CLineTrace::TransferInFrame(bool bWrite, const BYTE* pBuf, int nAsked, int nDone)
{
    if (bWrite) {
        if (m_nFrameAsked == 0)
            m_dwFrameAt = Now();
        m_nFrameAsked += nAsked;
        m_frameBytes.insert(m_frameBytes.end(), pBuf, pBuf + (nDone > 0 ? nDone : 0));
        return;
    }
    // Before the frame goes out the tick drains what came late: bytes of their own line.
    if (m_nFrameAsked == 0) {
        if (nDone > 0)
            Transfer(Burst::Read, pBuf, nAsked, nDone);
        return;
    }
    FlushBurst();
    m_bAnswered = nDone > 0;
    m_byAnswer = nDone > 0 ? pBuf[0] : 0;
    m_dwAnswerAt = Now();
}

void CLineTrace::FlushPending()
{
    FlushBurst();
    FlushFrame();
}

void CLineTrace::FlushBurst()
{
    Burst burst = m_burst;
    m_burst = Burst::None;
    switch (burst) {
    case Burst::None:
        return;
    case Burst::Wait:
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

void CLineTrace::FlushFrame()
{
    if (!m_bInFrame)
        return;
    m_bInFrame = false;
    // A tick that sent nothing (the transfer ended before it) leaves no frame.
    if (m_nFrameAsked == 0)
        return;
    std::string strText = std::to_string(m_nFrame) + " try " + std::to_string(m_nTry) + "  " +
                          std::to_string(m_frameBytes.size()) + "/" + std::to_string(m_nFrameAsked) +
                          Hex(m_frameBytes) + "  ";
    DWORD dwAnswerAt = m_bAnswered ? m_dwAnswerAt : Now();
    std::string strAfter = " after " + std::to_string(dwAnswerAt - m_dwFrameAt) + " ms";
    if (m_bAnswered)
        strText += "answer " + HexByte(m_byAnswer) + (m_byAnswer == FRAME_ACCEPTED ? " accepted" : " refused") + strAfter;
    else
        strText += "no answer" + strAfter;
    Line(m_dwFrameAt, "frame", strText);
}

void CLineTrace::Line(DWORD dwAt, const char* pszKind, const std::string& strText)
{
    char szStamp[32];
    std::snprintf(szStamp, sizeof szStamp, "%8lu ms  %-8s ", static_cast<unsigned long>(dwAt), pszKind);
    Write(szStamp + strText + "\n");
}

void CLineTrace::Write(const std::string& strText)
{
    // Written as it happens: a transcript is wanted most when the program is cut short.
    if ((std::fputs(strText.c_str(), m_pFile) < 0 || std::fflush(m_pFile) != 0) && m_nWriteErrno == 0)
        m_nWriteErrno = errno ? errno : EIO;
}

DWORD CLineTrace::Now() const
{
    return static_cast<DWORD>(PreciseMilliseconds() - m_ullStart);
}

std::string TraceFileForPort(const std::string& strPath, const std::string& strPort)
{
    std::string strStem;
    std::string strExtension;
    SplitExtension(strPath, &strStem, &strExtension);
    return strStem + "-" + SafeNamePart(strPort) + strExtension;
}

std::string DistinctFileName(const std::string& strFile, const std::vector<std::string>& taken,
                             const std::function<bool(const std::string&)>& isInUse)
{
    std::string strStem;
    std::string strExtension;
    SplitExtension(strFile, &strStem, &strExtension);
    std::string strName = strFile;
    for (int nSuffix = 2;; ++nSuffix) {
        bool bTaken = isInUse && isInUse(strName);
        for (const std::string& strTaken : taken)
            bTaken = bTaken || LowerCase(strTaken) == LowerCase(strName);
        if (!bTaken)
            return strName;
        strName = strStem + "-" + std::to_string(nSuffix) + strExtension;
    }
}

std::vector<std::string> TraceFilesForPorts(const std::string& strPath, const std::vector<std::string>& ports)
{
    std::vector<std::string> files;
    for (const std::string& strPort : ports)
        files.push_back(DistinctFileName(TraceFileForPort(strPath, strPort), files, nullptr));
    return files;
}
