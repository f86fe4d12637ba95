// same_file_windows.cpp: one file by volume serial number and file index, or by the final path of its folder; devices by name, never opened.
#include "same_file.h"

#include <windows.h>

#include <cctype>

namespace {

typedef DWORD(WINAPI* FinalPathFunction)(HANDLE, LPSTR, DWORD, DWORD);

std::string UpperCase(std::string strText)
{
    for (char& c : strText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return strText;
}

bool IsDigits(const std::string& strText)
{
    if (strText.empty())
        return false;
    for (char c : strText) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The device that strPath names, upper-cased ("COM5" for "\\.\com5", "COM5:" and, as Windows
// reads a reserved name in any folder and with any extension, "C:\t\COM5.txt"); a bare COMn names
// the port as well. Empty for a path of the file system.
std::string DeviceName(const std::string& strPath)
{
    if (strPath.compare(0, 4, "\\\\.\\") == 0)
        return UpperCase(strPath.substr(4));
    std::string::size_type nSeparator = strPath.find_last_of("\\/");
    std::string strName = UpperCase(nSeparator == std::string::npos ? strPath : strPath.substr(nSeparator + 1));
    if (nSeparator == std::string::npos && !strName.empty() && strName.back() == ':')
        strName.pop_back();
    if (nSeparator == std::string::npos && strName.compare(0, 3, "COM") == 0 && IsDigits(strName.substr(3)))
        return strName;
    strName = strName.substr(0, strName.find('.'));
    while (!strName.empty() && (strName.back() == ' ' || strName.back() == ':'))
        strName.pop_back();
    for (const char* pszReserved : {"CON", "PRN", "AUX", "NUL"}) {
        if (strName == pszReserved)
            return strName;
    }
    bool bNumbered = strName.size() == 4 && strName[3] >= '1' && strName[3] <= '9' &&
                     (strName.compare(0, 3, "COM") == 0 || strName.compare(0, 3, "LPT") == 0);
    return bNumbered ? strName : std::string();
}

// The file's volume and index; false when it is not there. Opened without access to its data.
bool FileIdentity(const std::string& strPath, BY_HANDLE_FILE_INFORMATION* pInfo)
{
    HANDLE hFile = CreateFileA(strPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return false;
    bool bKnown = GetFileInformationByHandle(hFile, pInfo) != 0;
    CloseHandle(hFile);
    return bKnown;
}

// The final path of the folder, its links and junctions followed, where the system can tell it
// (Windows Vista and later); otherwise its full path.
std::string FolderPath(const std::string& strFolder)
{
    const FinalPathFunction finalPath = reinterpret_cast<FinalPathFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    HANDLE hFolder = finalPath ? CreateFileA(strFolder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                               : INVALID_HANDLE_VALUE;
    if (hFolder == INVALID_HANDLE_VALUE)
        return strFolder;
    char szFinal[MAX_PATH * 4] = "";
    DWORD dwLength = finalPath(hFolder, szFinal, sizeof szFinal, 0);
    CloseHandle(hFolder);
    return dwLength > 0 && dwLength < sizeof szFinal ? std::string(szFinal, dwLength) : strFolder;
}

// The path of a file still to be made, its folder resolved, in one letter case: Windows' file
// systems mostly do not tell the cases apart.
std::string ResolvedPath(const std::string& strPath)
{
    char szFull[MAX_PATH * 4] = "";
    DWORD dwLength = GetFullPathNameA(strPath.c_str(), sizeof szFull, szFull, nullptr);
    if (dwLength == 0 || dwLength >= sizeof szFull)
        return UpperCase(strPath);
    std::string strFull(szFull, dwLength);
    std::string::size_type nSeparator = strFull.find_last_of('\\');
    if (nSeparator == std::string::npos)
        return UpperCase(strFull);
    std::string strFolder = FolderPath(strFull.substr(0, nSeparator + 1));
    while (!strFolder.empty() && strFolder.back() == '\\')
        strFolder.pop_back();
    return UpperCase(strFolder + "\\" + strFull.substr(nSeparator + 1));
}

}  // namespace

bool SameFile(const std::string& strFirst, const std::string& strSecond)
{
    const std::string strFirstDevice = DeviceName(strFirst);
    const std::string strSecondDevice = DeviceName(strSecond);
    if (!strFirstDevice.empty() || !strSecondDevice.empty())
        return strFirstDevice == strSecondDevice;
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    bool bFirst = FileIdentity(strFirst, &first);
    bool bSecond = FileIdentity(strSecond, &second);
    if (bFirst && bSecond)
        return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
               first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    if (bFirst != bSecond)
        return false;
    return ResolvedPath(strFirst) == ResolvedPath(strSecond);
}
