// ui_driver.cpp: ui-driver.exe, drives the updater window from another program by a script on standard input.
//
// One command a line; blank lines and lines that begin with # are skipped. In texts, \r, \n and a
// doubled backslash stand for CR, LF and one backslash. Every wait ends after the time-out (20 s unless set).
//
//   timeout MS                 time-out of the waits that follow
//   main CAPTION               the updater window is the top-level window whose caption begins so
//   visible CAPTION            wait until the updater window shows with exactly this caption; a
//                              message box of the program before that is a failure
//   box KEY=VALUE... | TEXT    wait for a message box of the program with this text and check it:
//                              buttons=OK or YES,NO (the buttons it shows), icon=0|1, before=1
//                              (the updater window is still hidden, its caption the template's);
//                              press=OK|YES|NO answers it. Every box must belong to the updater window
//   no-box MS                  for MS milliseconds no message box of the program shows
//   dialog CAPTION             wait for a window with this caption that the updater window owns;
//                              the commands below then act on it
//   back                       the commands below act on the updater window again
//   text ID TEXT               wait until control ID shows TEXT
//   enabled ID 0|1             wait until control ID is disabled or enabled
//   progress ID >=|== N      wait until progress bar ID's position compares so with N
//   focus ID                   wait until control ID has the keyboard focus
//   click ID                   the button ID reports a click (BN_CLICKED)
//   command N                  the window receives command N, as from a menu or accelerator
//   type ID TEXT               select all of edit ID and type TEXT into it, one character at a time
//   key ID NAME                key NAME (RETURN ESCAPE TAB UP DOWN F1) pressed on control ID, 0 the window
//   syskey ID NAME             the same with Alt held (F4)
//   syscommand N               the window receives system command N (0x10...)
//   closed                     wait until the window no longer exists
//   screenshot PATH            the window as the screen shows it, as a BMP file
//   sleep MS
//
// Exit status 0 when every command succeeded, 1 at the first that failed, 2 on a script error.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "window_capture.h"
#include "window_probe.h"

namespace {

const char* const MESSAGE_CAPTION = "ZR614 Firmware Update";
const char* const DIALOG_CLASS = "#32770";
const int MESSAGE_TEXT_ID = 0xFFFF;
const DWORD POLL_MS = 20;
const DWORD DEFAULT_TIMEOUT_MS = 20000;

struct ScriptError {
    std::string strWhy;
};

std::string Unescape(const std::string& strText)
{
    std::string strOut;
    for (size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] != '\\' || i + 1 == strText.size()) {
            strOut += strText[i];
            continue;
        }
        char c = strText[++i];
        strOut += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return strOut;
}

std::string Escape(const std::string& strText)
{
    std::string strOut;
    for (char c : strText)
        strOut += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return strOut;
}

long ParseNumber(const std::string& strWord)
{
    char* pEnd = nullptr;
    long n = std::strtol(strWord.c_str(), &pEnd, 0);
    if (strWord.empty() || *pEnd)
        throw ScriptError{"not a number: " + strWord};
    return n;
}

WPARAM KeyCode(const std::string& strName)
{
    static const struct {
        const char* pszName;
        WPARAM vk;
    } keys[] = {{"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB}, {"UP", VK_UP},
                {"DOWN", VK_DOWN},     {"F1", VK_F1},         {"F4", VK_F4}};
    for (const auto& key : keys)
        if (strName == key.pszName)
            return key.vk;
    throw ScriptError{"unknown key: " + strName};
}

int ButtonId(const std::string& strName)
{
    if (strName == "OK")
        return IDOK;
    if (strName == "YES")
        return IDYES;
    if (strName == "NO")
        return IDNO;
    throw ScriptError{"unknown button: " + strName};
}

bool IsMessageBox(HWND hWnd)
{
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof szClass);
    return IsWindowVisible(hWnd) && lstrcmpA(szClass, DIALOG_CLASS) == 0 && ReadCaption(hWnd) == MESSAGE_CAPTION;
}

HWND FindMessageBox()
{
    for (HWND hWnd : TopLevelWindows())
        if (IsMessageBox(hWnd))
            return hWnd;
    return nullptr;
}

bool ShowsIcon(HWND hBox)
{
    // A box without an icon may keep an empty icon control.
    for (HWND hStatic : VisibleChildren(hBox, "Static")) {
        DWORD_PTR hIcon = 0;
        if ((GetWindowLongA(hStatic, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageTimeoutA(hStatic, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 300, &hIcon) && hIcon)
            return true;
    }
    return false;
}

std::set<int> ShownButtons(HWND hBox)
{
    std::set<int> ids;
    for (HWND hButton : VisibleChildren(hBox, "Button"))
        ids.insert(GetDlgCtrlID(hButton));
    return ids;
}

class Driver {
public:
    // Empty when the command succeeded, else why it failed.
    std::string Run(const std::string& strLine);

private:
    bool WaitFor(const std::function<bool()>& condition);
    HWND Control(const std::string& strId);
    HWND Main();
    std::string CheckBox(HWND hBox, const std::string& strOptions, const std::string& strText);

    DWORD m_dwTimeoutMs = DEFAULT_TIMEOUT_MS;
    std::string m_strMainCaption;
    HWND m_hCurrent = nullptr;
    // Set by a check inside a wait when the wait must end at once.
    std::string m_strFailure;
};

bool Driver::WaitFor(const std::function<bool()>& condition)
{
    m_strFailure.clear();
    DWORD dwStart = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        if (!m_strFailure.empty() || GetTickCount() - dwStart > m_dwTimeoutMs)
            return false;
        Sleep(POLL_MS);
    }
}

HWND Driver::Main()
{
    return m_strMainCaption.empty() ? nullptr : FindTopLevel(m_strMainCaption, false);
}

HWND Driver::Control(const std::string& strId)
{
    if (!m_hCurrent || !IsWindow(m_hCurrent))
        throw ScriptError{"no window to act on"};
    long nId = ParseNumber(strId);
    if (nId == 0)
        return m_hCurrent;
    HWND hControl = GetDlgItem(m_hCurrent, static_cast<int>(nId));
    if (!hControl)
        throw ScriptError{"no control " + strId};
    return hControl;
}

std::string Driver::CheckBox(HWND hBox, const std::string& strOptions, const std::string& strText)
{
    HWND hMain = Main();
    if (!hMain || GetWindow(hBox, GW_OWNER) != hMain)
        return "the box does not belong to the updater window";

    std::istringstream options(strOptions);
    std::string strOption;
    int nPress = 0;
    while (options >> strOption) {
        size_t nEquals = strOption.find('=');
        if (nEquals == std::string::npos)
            throw ScriptError{"option without value: " + strOption};
        std::string strKey = strOption.substr(0, nEquals);
        std::string strValue = strOption.substr(nEquals + 1);
        if (strKey == "buttons") {
            std::set<int> expected;
            std::istringstream names(strValue);
            std::string strName;
            while (std::getline(names, strName, ','))
                expected.insert(ButtonId(strName));
            if (ShownButtons(hBox) != expected)
                return "the box shows other buttons than " + strValue;
        } else if (strKey == "icon") {
            if (ShowsIcon(hBox) != (strValue == "1"))
                return strValue == "1" ? "the box shows no icon" : "the box shows an icon";
        } else if (strKey == "before") {
            if (IsWindowVisible(hMain) || ReadCaption(hMain) != m_strMainCaption)
                return "the updater window was already shown (\"" + ReadCaption(hMain) + "\")";
        } else if (strKey == "press") {
            nPress = ButtonId(strValue);
        } else {
            throw ScriptError{"unknown box option: " + strKey};
        }
    }
    HWND hText = GetDlgItem(hBox, MESSAGE_TEXT_ID);
    std::string strShown = hText ? ReadText(hText) : "";
    if (strShown != strText)
        return "the box says \"" + Escape(strShown) + "\"";
    if (nPress) {
        PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(nPress, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hBox, nPress)));
        if (!WaitFor([&] { return !IsWindow(hBox); }))
            return "the box stayed after the press";
    }
    return "";
}

std::string Driver::Run(const std::string& strLine)
{
    std::istringstream words(strLine);
    std::string strCommand;
    words >> strCommand;
    std::string strRest;
    std::getline(words >> std::ws, strRest);

    auto nextWord = [&]() {
        std::istringstream rest(strRest);
        std::string strWord;
        rest >> strWord;
        std::getline(rest >> std::ws, strRest);
        return strWord;
    };

    if (strCommand == "timeout") {
        m_dwTimeoutMs = static_cast<DWORD>(ParseNumber(strRest));
        return "";
    }
    if (strCommand == "main") {
        m_strMainCaption = Unescape(strRest);
        return "";
    }
    if (strCommand == "sleep") {
        Sleep(static_cast<DWORD>(ParseNumber(strRest)));
        return "";
    }
    if (strCommand == "visible") {
        std::string strCaption = Unescape(strRest);
        bool bShown = WaitFor([&] {
            HWND hMain = Main();
            if (hMain && IsWindowVisible(hMain) && ReadCaption(hMain) == strCaption) {
                m_hCurrent = hMain;
                return true;
            }
            if (FindMessageBox() && (!hMain || !IsWindowVisible(hMain)))
                m_strFailure = "a message box came before the window";
            return false;
        });
        if (bShown)
            return "";
        HWND hMain = Main();
        return !m_strFailure.empty() ? m_strFailure
               : hMain                ? "the window shows \"" + ReadCaption(hMain) + "\""
                                      : "no updater window";
    }
    if (strCommand == "box") {
        size_t nBar = strRest.find('|');
        if (nBar == std::string::npos)
            throw ScriptError{"box needs | before its text"};
        std::string strOptions = strRest.substr(0, nBar);
        std::string strText = Unescape(strRest.substr(nBar + 1 + (nBar + 1 < strRest.size() && strRest[nBar + 1] == ' ')));
        HWND hBox = nullptr;
        if (!WaitFor([&] { return (hBox = FindMessageBox()) != nullptr; }))
            return "no message box came";
        // The box fills in its text while it is being made.
        WaitFor([&] {
            HWND hText = GetDlgItem(hBox, MESSAGE_TEXT_ID);
            return hText && !ReadText(hText).empty();
        });
        return CheckBox(hBox, strOptions, strText);
    }
    if (strCommand == "no-box") {
        DWORD dwSaved = m_dwTimeoutMs;
        m_dwTimeoutMs = static_cast<DWORD>(ParseNumber(strRest));
        HWND hBox = nullptr;
        bool bCame = WaitFor([&] { return (hBox = FindMessageBox()) != nullptr; });
        m_dwTimeoutMs = dwSaved;
        if (!bCame)
            return "";
        HWND hText = GetDlgItem(hBox, MESSAGE_TEXT_ID);
        return "a message box came: \"" + Escape(hText ? ReadText(hText) : "") + "\"";
    }
    if (strCommand == "dialog") {
        std::string strCaption = Unescape(strRest);
        HWND hMain = Main();
        HWND hDialog = nullptr;
        if (!WaitFor([&] {
                hDialog = FindTopLevel(strCaption, true);
                return hDialog && IsWindowVisible(hDialog);
            }))
            return "no window \"" + strCaption + "\"";
        if (GetWindow(hDialog, GW_OWNER) != hMain)
            return "\"" + strCaption + "\" does not belong to the updater window";
        m_hCurrent = hDialog;
        return "";
    }
    if (strCommand == "back") {
        m_hCurrent = Main();
        return m_hCurrent ? "" : "no updater window";
    }
    if (strCommand == "closed") {
        HWND hWnd = m_hCurrent;
        return WaitFor([&] { return !IsWindow(hWnd); }) ? "" : "the window is still there";
    }
    if (strCommand == "screenshot") {
        if (!m_hCurrent)
            throw ScriptError{"no window to act on"};
        return CaptureWindow(m_hCurrent, strRest.c_str()) ? "" : "could not capture the window";
    }
    if (strCommand == "syscommand") {
        if (!m_hCurrent)
            throw ScriptError{"no window to act on"};
        PostMessageA(m_hCurrent, WM_SYSCOMMAND, static_cast<WPARAM>(ParseNumber(strRest)), 0);
        return "";
    }

    if (strCommand == "command") {
        if (!m_hCurrent)
            throw ScriptError{"no window to act on"};
        PostMessageA(m_hCurrent, WM_COMMAND, MAKEWPARAM(ParseNumber(strRest), 0), 0);
        return "";
    }

    HWND hControl = Control(nextWord());
    if (strCommand == "text") {
        std::string strText = Unescape(strRest);
        return WaitFor([&] { return ReadText(hControl) == strText; })
                   ? ""
                   : "it shows \"" + Escape(ReadText(hControl)) + "\"";
    }
    if (strCommand == "enabled") {
        bool bEnabled = ParseNumber(strRest) != 0;
        return WaitFor([&] { return (IsWindowEnabled(hControl) != 0) == bEnabled; })
                   ? ""
                   : bEnabled ? "it is disabled" : "it is enabled";
    }
    if (strCommand == "focus") {
        return WaitFor([&] { return FocusOf(m_hCurrent) == hControl; }) ? "" : "the focus is elsewhere";
    }
    if (strCommand == "click") {
        PostMessageA(m_hCurrent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hControl), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hControl));
        return "";
    }
    if (strCommand == "type") {
        DWORD_PTR nIgnored;
        SendMessageTimeoutA(hControl, EM_SETSEL, 0, -1, SMTO_NORMAL, m_dwTimeoutMs, &nIgnored);
        for (char c : Unescape(strRest))
            SendMessageTimeoutA(hControl, WM_CHAR, static_cast<BYTE>(c), 1, SMTO_NORMAL, m_dwTimeoutMs, &nIgnored);
        return "";
    }
    if (strCommand == "key" || strCommand == "syskey") {
        bool bAlt = strCommand == "syskey";
        WPARAM vk = KeyCode(strRest);
        const LPARAM ALT_HELD = 1 << 29;
        const LPARAM RELEASED = static_cast<LPARAM>(0xC0000000u);
        PostMessageA(hControl, bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | (bAlt ? ALT_HELD : 0));
        PostMessageA(hControl, bAlt ? WM_SYSKEYUP : WM_KEYUP, vk, 1 | RELEASED | (bAlt ? ALT_HELD : 0));
        return "";
    }
    if (strCommand == "progress") {
        std::string strOp = nextWord();
        long nValue = ParseNumber(strRest);
        if (strOp != ">=" && strOp != "==")
            throw ScriptError{"progress needs >= or =="};
        DWORD_PTR nPos = 0;
        bool bReached = WaitFor([&] {
            if (!SendMessageTimeoutA(hControl, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 300, &nPos))
                return false;
            return strOp == ">=" ? static_cast<long>(nPos) >= nValue : static_cast<long>(nPos) == nValue;
        });
        return bReached ? "" : "the position is " + std::to_string(nPos);
    }
    throw ScriptError{"unknown command: " + strCommand};
}

}  // namespace

int main()
{
    Driver driver;
    std::string strLine;
    int nLine = 0;
    while (std::getline(std::cin, strLine)) {
        ++nLine;
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        size_t nFirst = strLine.find_first_not_of(" \t");
        if (nFirst == std::string::npos || strLine[nFirst] == '#')
            continue;
        strLine = strLine.substr(nFirst);
        std::string strFailure;
        try {
            strFailure = driver.Run(strLine);
        } catch (const ScriptError& error) {
            std::printf("script error, line %d: %s: %s\n", nLine, strLine.c_str(), error.strWhy.c_str());
            return 2;
        }
        if (!strFailure.empty()) {
            std::printf("FAIL line %d: %s\n  %s\n%s", nLine, strLine.c_str(), strFailure.c_str(),
                        DescribeWindows().c_str());
            return 1;
        }
        std::printf("ok   %s\n", strLine.c_str());
        std::fflush(stdout);
    }
    return 0;
}
