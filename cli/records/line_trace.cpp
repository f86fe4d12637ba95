// line_trace.cpp: the transcript file of updates, and the trace files of several ports.
#include "line_trace.h"

#include "file_without_wait.h"
#include "precise_clock.h"

#include <cerrno>
#include <cstring>

namespace {

// The last part of a port's name, with anything that could steer the path (a separator, "..",
// a drive colon) or trouble a shell turned into '_'.
std::string SafeNamePart(const std::string& strPort)
{
    // Both kinds of slash count on every system: "/dev/ttyUSB0" gives "ttyUSB0", and "\\.\COM7"
    // gives "COM7".
    std::string::size_type nSlash = strPort.find_last_of("/\\");
    std::string strName = nSlash == std::string::npos ? strPort : strPort.substr(nSlash + 1);
    for (char& c : strName) {
        bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!bPlain)
            c = '_';
    }
    // A name that ends in a slash leaves nothing after it, and "port" stands in.
    return strName.empty() ? std::string("port") : strName;
}

// Changes A to Z only; other bytes, such as those of UTF-8 letters, stay as they are.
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
    // The dot must lie in the file's own name and not begin it: "a.b/t" and "a/.log" have no
    // extension.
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
    // The flush has to come before the close, as Put writes to m_pFile. After EndWith nothing may
    // follow the last note, so it is left out.
    if (!m_bEnded)
        Flush();
    std::fclose(m_pFile);
}

// Takes no lock, unlike the methods that record, so it must be done before another thread records.
// On false m_pFile is nullptr and errno tells why.
bool CLineTrace::Open(const std::string& strPath, const STraceHeader& header)
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_strPath = strPath;
    m_pFile = CreateWithoutWaiting(strPath);
    if (!m_pFile)
        return false;
    // Written through now: a file that takes nothing is found before any port is touched.
    std::string strHeader = TranscriptHeader("pelmora-cli", header);
    if (std::fputs(strHeader.c_str(), m_pFile) < 0 || std::fflush(m_pFile) != 0) {
        // fclose may change errno, and the caller needs the reason the header failed.
        int nErrno = errno;
        std::fclose(m_pFile);
        m_pFile = nullptr;
        errno = nErrno;
        return false;
    }
    return true;
}

// The pattern of all the recording methods: m_lock is held over the base class's work, so records
// of several threads do not mix, and once m_bEnded is set a record is dropped silently.
void CLineTrace::Begin(const std::string& strPort)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::Begin(strPort);
}

void CLineTrace::Note(const char* pszKind, const char* pszText)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::Note(pszKind, pszText);
}

void CLineTrace::BeginFrame(int nFrame, int nTry)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::BeginFrame(nFrame, nTry);
}

void CLineTrace::EndFrame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::EndFrame();
}

void CLineTrace::OnWrite(const BYTE* pBuf, int nAsked, int nDone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::OnWrite(pBuf, nAsked, nDone);
}

void CLineTrace::OnRead(const BYTE* pBuf, int nAsked, int nDone)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bEnded)
        CTranscriptObserver::OnRead(pBuf, nAsked, nDone);
}

// Writes the last record. The note and the flag are set under one lock, so no other thread's
// record can slip in behind the note. A second call does nothing: the first ending stands.
void CLineTrace::EndWith(const char* pszKind, const char* pszText)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bEnded)
        return;
    // The base class's Note is called directly, since this class's own would lock m_lock again and
    // hang.
    CTranscriptObserver::Note(pszKind, pszText);
    m_bEnded = true;
}

uint64_t CLineTrace::Now() const
{
    return PreciseMilliseconds();
}

// A failed write stops nothing: later texts are still tried, and m_nWriteErrno keeps the first
// error. EIO stands in when errno is 0, so that a failure never looks like success.
void CLineTrace::Put(const std::string& strText)
{
    // Written as it happens: a transcript is wanted most when the program is cut short.
    if ((std::fputs(strText.c_str(), m_pFile) < 0 || std::fflush(m_pFile) != 0) && m_nWriteErrno == 0)
        m_nWriteErrno = errno ? errno : EIO;
}

// For example, "run/log.txt" and "/dev/ttyUSB0" give "run/log-ttyUSB0.txt".
std::string TraceFileForPort(const std::string& strPath, const std::string& strPort)
{
    std::string strStem;
    std::string strExtension;
    SplitExtension(strPath, &strStem, &strExtension);
    return strStem + "-" + SafeNamePart(strPort) + strExtension;
}

// Tries strFile itself, then "-2", "-3" and so on before the extension, until a name is free: with
// "t.txt" and "t-2.txt" taken it gives "t-3.txt". It ends only if isInUse at some point says no.
std::string DistinctFileName(const std::string& strFile, const std::vector<std::string>& taken,
                             const std::function<bool(const std::string&)>& isInUse)
{
    std::string strStem;
    std::string strExtension;
    SplitExtension(strFile, &strStem, &strExtension);
    std::string strName = strFile;
    for (int nSuffix = 2;; ++nSuffix) {
        // isInUse may be empty; calling an empty std::function would throw.
        bool bTaken = isInUse && isInUse(strName);
        // Compared without letter case, since "t-COM7.txt" and "t-com7.txt" are one file where the
        // file system ignores case.
        for (const std::string& strTaken : taken)
            bTaken = bTaken || LowerCase(strTaken) == LowerCase(strName);
        if (!bTaken)
            return strName;
        // Built from the first stem each time, so suffixes do not pile up as "-2-3".
        strName = strStem + "-" + std::to_string(nSuffix) + strExtension;
    }
}

std::vector<std::string> TraceFilesForPorts(const std::string& strPath, const std::vector<std::string>& ports)
{
    std::vector<std::string> files;
    // files is both the result and the list of names taken, so ports that shorten to the same name
    // stay apart: "a:1" and "a.1" both become "a_1", and the second gets "-2". The files keep the
    // order of ports.
    for (const std::string& strPort : ports)
        files.push_back(DistinctFileName(TraceFileForPort(strPath, strPort), files, nullptr));
    return files;
}
