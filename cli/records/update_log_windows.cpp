// update_log_windows.cpp: the log file opened for appending only, one WriteFile per line and FlushFileBuffers; the host name and the clock.
#include "update_log.h"

#include <windows.h>

namespace {

// Windows counts 100 ns intervals from 1601-01-01; this many lie before 1970-01-01.
const unsigned long long EPOCH_1970_IN_FILETIME = 116444736000000000ULL;
const unsigned long long FILETIME_PER_MS = 10000;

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

}  // namespace

CUpdateLog::~CUpdateLog()
{
    if (HandleOf(m_nFile) != INVALID_HANDLE_VALUE)
        CloseHandle(HandleOf(m_nFile));
}

bool CUpdateLog::Open(const std::string& strPath, std::string* pstrError)
{
    // Append access alone: every write goes to the end of the file, whoever else writes there.
    HANDLE hFile = CreateFileA(strPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        *pstrError = LastErrorText();
        return false;
    }
    m_nFile = reinterpret_cast<intptr_t>(hFile);
    return true;
}

bool CUpdateLog::Append(const std::string& strLine, std::string* pstrError)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DWORD dwWritten = 0;
    if (!WriteFile(HandleOf(m_nFile), strLine.data(), static_cast<DWORD>(strLine.size()), &dwWritten, nullptr)) {
        *pstrError = LastErrorText();
        return false;
    }
    if (dwWritten != strLine.size()) {
        *pstrError = "only " + std::to_string(dwWritten) + " of " + std::to_string(strLine.size()) + " bytes written";
        return false;
    }
    if (!FlushFileBuffers(HandleOf(m_nFile)) && GetLastError() != ERROR_INVALID_HANDLE) {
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
