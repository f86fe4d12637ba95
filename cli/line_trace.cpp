// line_trace.cpp: the transcript file of an update.
#include "line_trace.h"

namespace {

// Writes a transcript as text: each entry is stamped with the milliseconds since Begin, and
// transfers show their bytes in hex and as characters. Open comes first, then Begin, which sets
// the time origin; without an open file, notes and transfers are dropped. Each entry is flushed
// once complete.
bool IsPrintable(BYTE by)
{
    return by >= 0x20 && by < 0x7F;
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
    // A name that ends in a separator leaves nothing after it. Otherwise "/dev/ttyUSB0" gives
    // "ttyUSB0".
    return strName.empty() ? std::string("port") : strName;
}

}  // namespace

CLineTrace::~CLineTrace()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CLineTrace::Open(const std::string& strPath)
{
    if (m_pFile)
        std::fclose(m_pFile);
    // Mode "w" empties a file that already exists.
    m_pFile = std::fopen(strPath.c_str(), "w");
    return m_pFile != nullptr;
}

void CLineTrace::Begin(const std::string& strPort)
{
    m_dwStart = GetTickCount();
    if (!m_pFile)
        return;
    std::fprintf(m_pFile, "pelmora-cli transcript: update on %s\n", strPort.c_str());
    std::fflush(m_pFile);
}

void CLineTrace::Note(const char* pszKind, const char* pszText)
{
    if (!m_pFile)
        return;
    // A message joins its lines with "\r\n".
    const char* pszLine = pszText;
    // The body runs at least once, so an empty text still gives a stamped line. "a\r\n\r\nb" gives
    // three entries, the middle one empty; a line break at the very end adds none.
    do {
        const char* pszEnd = pszLine;
        while (*pszEnd && *pszEnd != '\r' && *pszEnd != '\n')
            ++pszEnd;
        Stamp(pszKind);
        std::fprintf(m_pFile, "%.*s\n", static_cast<int>(pszEnd - pszLine), pszLine);
        pszLine = pszEnd;
        if (pszLine[0] == '\r' && pszLine[1] == '\n')
            pszLine += 2;
        else if (*pszLine)
            ++pszLine;
    } while (*pszLine);
    std::fflush(m_pFile);
}

void CLineTrace::OnWrite(const BYTE* pBuf, int nAsked, int nDone)
{
    Transfer("write", pBuf, nAsked, nDone);
}

void CLineTrace::OnRead(const BYTE* pBuf, int nAsked, int nDone)
{
    Transfer("read", pBuf, nAsked, nDone);
}

void CLineTrace::Transfer(const char* pszDirection, const BYTE* pBuf, int nAsked, int nDone)
{
    if (!m_pFile)
        return;
    Stamp(pszDirection);
    std::fprintf(m_pFile, "%d/%d", nDone, nAsked);
    // With nothing transferred, or a negative count, the entry ends after the two numbers. Bytes
    // 41 0d give " 41 0d  |A.|".
    if (nDone > 0) {
        std::string strHex;
        std::string strText;
        char szByte[4];
        for (int i = 0; i < nDone; ++i) {
            std::snprintf(szByte, sizeof szByte, " %02x", pBuf[i]);
            strHex += szByte;
            strText += IsPrintable(pBuf[i]) ? static_cast<char>(pBuf[i]) : '.';
        }
        std::fprintf(m_pFile, "%s  |%s|", strHex.c_str(), strText.c_str());
    }
    std::fputc('\n', m_pFile);
    // Written as it happens: a transcript is wanted most when the program is cut short.
    std::fflush(m_pFile);
}

// Writes without testing m_pFile: callers do that first. The unsigned difference stays right when
// the tick count wraps round to 0.
void CLineTrace::Stamp(const char* pszKind)
{
    std::fprintf(m_pFile, "%8lu ms  %-7s ", static_cast<unsigned long>(GetTickCount() - m_dwStart), pszKind);
}

std::string TraceFileForPort(const std::string& strPath, const std::string& strPort)
{
    std::string::size_type nSeparator = strPath.find_last_of("/\\");
    std::string::size_type nDot = strPath.rfind('.');
    // A dot counts when it stands inside the file name, not at its start: for COM3 "logs/run.txt"
    // gives "logs/run-COM3.txt", but "out.d/run" gives "out.d/run-COM3" and ".trace" gives
    // ".trace-COM3".
    bool bHasExtension = nDot != std::string::npos && nDot > 0 &&
                         (nSeparator == std::string::npos || nDot > nSeparator + 1);
    std::string strStem = bHasExtension ? strPath.substr(0, nDot) : strPath;
    std::string strExtension = bHasExtension ? strPath.substr(nDot) : std::string();
    return strStem + "-" + SafeNamePart(strPort) + strExtension;
}
