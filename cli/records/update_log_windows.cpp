// update_log_windows.cpp: the log file opened for appending, one WriteFile per line and FlushFileBuffers, a cut line taken back; the host name and the clock.
#include "update_log.h"

#include "log_lock_wait.h"

#include <windows.h>

namespace {

// Windows counts 100 ns intervals from 1601-01-01; this many lie before 1970-01-01.
const unsigned long long EPOCH_1970_IN_FILETIME = 116444736000000000ULL;
const unsigned long long FILETIME_PER_MS = 10000;
const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string LastErrorText()
{
    char szText[512] = {};
    DWORD dwError = GetLastError();
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, szText,
                       sizeof szText, nullptr) == 0)
        return "error " + std::to_string(dwError);
    std::string strText = szText;
    while (!strText.empty() && (strText.back() == '\n' || strText.back() == '\r' || strText.back() == '.'))
        strText.pop_back();
    return strText;
}

HANDLE HandleOf(intptr_t nFile)
{
    return reinterpret_cast<HANDLE>(nFile);
}

bool SizeOfDiskFile(HANDLE hFile, LARGE_INTEGER* pSize)
{
    return GetFileType(hFile) == FILE_TYPE_DISK && GetFileSizeEx(hFile, pSize);
}

// True when the disk file ends in the middle of a line: another writer was cut short there. A
// file that cannot be read back is taken as whole.
bool EndsInsideALine(HANDLE hFile)
{
    LARGE_INTEGER size;
    if (!SizeOfDiskFile(hFile, &size) || size.QuadPart == 0)
        return false;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(size.QuadPart - 1);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char cLast = '\n';
    DWORD dwRead = 0;
    return ReadFile(hFile, &cLast, 1, &dwRead, &at) && dwRead == 1 && cLast != '\n';
}

// Takes back the dwWritten bytes of a line that this write left unfinished at the end of the
// file, through a handle of its own: the appending handle may not shorten the file.
void TakeBackFragment(HANDLE hFile, const std::string& strPath, DWORD dwWritten)
{
    LARGE_INTEGER size;
    if (dwWritten == 0 || !SizeOfDiskFile(hFile, &size) || size.QuadPart < dwWritten)
        return;
    HANDLE hShorten = CreateFileA(strPath.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hShorten == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER end;
    end.QuadPart = size.QuadPart - dwWritten;
    if (SetFilePointerEx(hShorten, end, nullptr, FILE_BEGIN) && SetEndOfFile(hShorten))
        FlushFileBuffers(hShorten);
    CloseHandle(hShorten);
}

// The lock that every program logging here takes while it appends, so that none sees the file
// end inside a line that another is still writing: one byte far beyond any log's end, which no
// read or write of the file meets. Tried without waiting; where the system refuses it otherwise
// than as held, the append goes on without it.
class CAppendLock {
public:
    explicit CAppendLock(HANDLE hFile) : m_hFile(hFile), m_at(FarByte()) {}
    ~CAppendLock()
    {
        if (m_bTaken)
            UnlockFileEx(m_hFile, 0, 1, 0, &m_at);
    }
    CAppendLock(const CAppendLock&) = delete;
    CAppendLock& operator=(const CAppendLock&) = delete;

    LockTry Try()
    {
        if (LockFileEx(m_hFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &m_at)) {
            m_bTaken = true;
            return LockTry::Taken;
        }
        return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::Busy : LockTry::Unsupported;
    }

private:
    static OVERLAPPED FarByte()
    {
        OVERLAPPED at = {};
        at.Offset = 0xFFFFFFFF;
        at.OffsetHigh = 0x7FFFFFFF;
        return at;
    }

    HANDLE m_hFile;
    OVERLAPPED m_at;
    bool m_bTaken = false;
};

}  // namespace

CUpdateLog::~CUpdateLog()
{
    if (HandleOf(m_nFile) != INVALID_HANDLE_VALUE)
        CloseHandle(HandleOf(m_nFile));
}

bool CUpdateLog::Open(const std::string& strPath, std::string* pstrError)
{
    // Append access without write access: every write goes to the end of the file, whoever else
    // writes there. Read access as well, to see how the file ends, where the file allows it.
    HANDLE hFile = CreateFileA(strPath.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        hFile = CreateFileA(strPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        *pstrError = LastErrorText();
        return false;
    }
    m_nFile = reinterpret_cast<intptr_t>(hFile);
    m_strPath = strPath;
    return true;
}

bool CUpdateLog::Append(const std::string& strLine, std::string* pstrError, const std::function<bool()>& runEnds)
{
    // Another thread of this process shares the handle, and so its lock: it waits here too.
    std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
    const HANDLE hFile = HandleOf(m_nFile);
    {
        CAppendLock appending(hFile);
        const LockWait wait = WaitForLogLock(&lock, [&appending] { return appending.Try(); }, runEnds);
        if (wait == LockWait::RunEnded || wait == LockWait::GaveUp) {
            *pstrError = LockWaitFailure(wait);
            return false;
        }
        // A record starts a line of its own, whatever another writer left unfinished.
        const std::string strRecord = EndsInsideALine(hFile) ? "\n" + strLine : strLine;
        DWORD dwWritten = 0;
        if (!WriteFile(hFile, strRecord.data(), static_cast<DWORD>(strRecord.size()), &dwWritten, nullptr)) {
            *pstrError = LastErrorText();
            TakeBackFragment(hFile, m_strPath, dwWritten);
            return false;
        }
        if (dwWritten != strRecord.size()) {
            *pstrError =
                "only " + std::to_string(dwWritten) + " of " + std::to_string(strRecord.size()) + " bytes written";
            TakeBackFragment(hFile, m_strPath, dwWritten);
            return false;
        }
    }
    if (!FlushFileBuffers(hFile) && GetLastError() != ERROR_INVALID_HANDLE) {
        *pstrError = LastErrorText();
        return false;
    }
    return true;
}

std::string HostName()
{
    char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD dwSize = sizeof szName;
    return GetComputerNameA(szName, &dwSize) ? std::string(szName, dwSize) : std::string();
}

uint64_t UtcMillisecondsNow()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    unsigned long long ullTicks = static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
    return (ullTicks - EPOCH_1970_IN_FILETIME) / FILETIME_PER_MS;
}
