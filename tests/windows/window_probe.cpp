// window_probe.cpp: finding and reading the windows of another program.
#include "window_probe.h"

namespace {

// Finds windows of other programs by caption, class or focus, and reads their texts. Each
// enumeration lets CollectWindow fill a vector first, and the filtering and reading run over that
// list afterwards. ReadText asks the window itself, for at most this long, and falls back on
// ReadCaption; DescribeWindows combines both into one report.
const UINT ANSWER_TIMEOUT_MS = 300;

BOOL CALLBACK CollectWindow(HWND hWnd, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

std::string ClassOf(HWND hWnd)
{
    char szClass[64] = "";
    GetClassNameA(hWnd, szClass, sizeof szClass);
    return szClass;
}

}  // namespace

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FindTopLevel(const std::string& strCaption, bool bExact)
{
    for (HWND hWnd : TopLevelWindows()) {
        std::string strText = ReadCaption(hWnd);
        // As a prefix, "Setup" finds "Setup - Step 2"; a caption shorter than the prefix does not
        // match, and an empty prefix matches the first window.
        if (bExact ? strText == strCaption : strText.compare(0, strCaption.size(), strCaption) == 0)
            return hWnd;
    }
    return nullptr;
}

std::string ReadCaption(HWND hWnd)
{
    char szText[1024] = "";
    int n = GetWindowTextA(hWnd, szText, sizeof szText);
    return std::string(szText, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string ReadText(HWND hWnd)
{
    char szText[1024] = "";
    DWORD_PTR nLength = 0;
    // Zero means a time-out or a hung window and leads to the caption. An empty text that was
    // answered in time is returned as it is.
    if (SendMessageTimeoutA(hWnd, WM_GETTEXT, sizeof szText, reinterpret_cast<LPARAM>(szText),
                            SMTO_ABORTIFHUNG, ANSWER_TIMEOUT_MS, &nLength))
        return std::string(szText, nLength);
    return ReadCaption(hWnd);
}

std::vector<HWND> VisibleChildren(HWND hWnd, const char* pszClass)
{
    std::vector<HWND> all;
    // This enumerates descendants at every depth, so controls inside nested panes are found as
    // well.
    EnumChildWindows(hWnd, CollectWindow, reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> found;
    for (HWND hChild : all)
        if (IsWindowVisible(hChild) && lstrcmpiA(ClassOf(hChild).c_str(), pszClass) == 0)
            found.push_back(hChild);
    return found;
}

HWND FocusOf(HWND hWnd)
{
    GUITHREADINFO info = {};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hWnd, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

std::string DescribeWindows()
{
    std::string strReport;
    for (HWND hWnd : TopLevelWindows()) {
        std::string strCaption = ReadCaption(hWnd);
        if (strCaption.empty())
            continue;
        strReport += "  window \"" + strCaption + "\" class " + ClassOf(hWnd) +
                     (IsWindowVisible(hWnd) ? " visible\n" : " hidden\n");
        std::vector<HWND> children;
        EnumChildWindows(hWnd, CollectWindow, reinterpret_cast<LPARAM>(&children));
        for (HWND hChild : children) {
            char szLine[64];
            wsprintfA(szLine, "    child %d %s%s: \"", GetDlgCtrlID(hChild), ClassOf(hChild).c_str(),
                      IsWindowVisible(hChild) ? "" : " hidden");
            strReport += szLine + ReadText(hChild) + "\"\n";
        }
    }
    return strReport;
}
