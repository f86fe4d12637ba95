// console_event.cpp: console-event.exe, runs a console program and delivers the end of its console or of its session to it, as Windows does.
//
// Usage: console-event EVENT TEXT PROGRAM [ARGUMENT...]
//   The program runs with its output piped through to ours; once a line of it holds TEXT, and a
//   second after, the event is delivered the way Windows delivers it. EVENT:
//   close, logoff or shutdown, a console event: a thread of the program's own starts at
//   CtrlRoutine with the event.
//   window-logoff or window-shutdown, what Windows sends instead to a program that has user32
//   loaded: WM_QUERYENDSESSION and then WM_ENDSESSION, each given 5 s, to the program's top-level
//   window of class PelmoraCliSessionEnd. As Windows does, the program is ended as soon as it has
//   answered WM_ENDSESSION or its 5 s are out.
// Exit status: the program's, or 125 when it could not be run or the event not delivered, 124 when
// it did not end within 60 s of the event, 126 when the session's end cut it short.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const DWORD SETTLE_MS = 1000;
const DWORD END_WAIT_MS = 60000;
const DWORD FAILED = 125;
const DWORD HUNG = 124;
const DWORD CUT_SHORT = 126;
// What Windows gives a program's window to answer each message of the session's end.
const UINT SESSION_END_ANSWER_MS = 5000;
const char SESSION_END_WINDOW_CLASS[] = "PelmoraCliSessionEnd";

enum class Delivery { Console, Window };

struct SEvent {
    Delivery delivery;
    DWORD dwCode;  // the console event, or the lParam of the session's messages
};

bool EventOf(const char* pszName, SEvent* pEvent)
{
    const struct {
        const char* pszName;
        SEvent event;
    } events[] = {{"close", {Delivery::Console, CTRL_CLOSE_EVENT}},
                  {"logoff", {Delivery::Console, CTRL_LOGOFF_EVENT}},
                  {"shutdown", {Delivery::Console, CTRL_SHUTDOWN_EVENT}},
                  {"window-logoff", {Delivery::Window, ENDSESSION_LOGOFF}},
                  {"window-shutdown", {Delivery::Window, 0}}};
    for (const auto& e : events) {
        if (std::strcmp(pszName, e.pszName) == 0) {
            *pEvent = e.event;
            return true;
        }
    }
    return false;
}

bool DeliverConsoleEvent(HANDLE hProcess, DWORD dwEvent)
{
    // The system's DLLs stand at the same address in every process.
    auto pfnCtrlRoutine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    HANDLE hThread = pfnCtrlRoutine ? CreateRemoteThread(hProcess, nullptr, 0, pfnCtrlRoutine,
                                                         reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(dwEvent)),
                                                         0, nullptr)
                                    : nullptr;
    if (!hThread)
        return false;
    CloseHandle(hThread);
    return true;
}

HWND SessionEndWindowOf(DWORD dwProcessId)
{
    for (HWND hWnd = FindWindowExA(nullptr, nullptr, SESSION_END_WINDOW_CLASS, nullptr); hWnd;
         hWnd = FindWindowExA(nullptr, hWnd, SESSION_END_WINDOW_CLASS, nullptr)) {
        DWORD dwOwner = 0;
        GetWindowThreadProcessId(hWnd, &dwOwner);
        if (dwOwner == dwProcessId)
            return hWnd;
    }
    return nullptr;
}

// The answer came, or its time ran out: either way Windows goes on with the session's end.
bool AnsweredOrTimedOut(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam, DWORD_PTR* pResult)
{
    if (SendMessageTimeoutA(hWnd, nMessage, wParam, lParam, SMTO_ABORTIFHUNG, SESSION_END_ANSWER_MS, pResult))
        return true;
    return GetLastError() == ERROR_TIMEOUT;
}

// Sends the session's end; false when there was no window to send it to or the program refused.
bool DeliverSessionEnd(const PROCESS_INFORMATION& process, DWORD dwEndFlags)
{
    HWND hWnd = SessionEndWindowOf(process.dwProcessId);
    if (!hWnd) {
        std::fprintf(stderr, "console-event: the program has no window of class %s\n", SESSION_END_WINDOW_CLASS);
        return false;
    }
    DWORD_PTR result = 0;
    if (AnsweredOrTimedOut(hWnd, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(dwEndFlags), &result) && !result) {
        std::fprintf(stderr, "console-event: the program refused the end of the session\n");
        return false;
    }
    // A program that ended meanwhile has no window left to answer; one that answered is ended now.
    if (AnsweredOrTimedOut(hWnd, WM_ENDSESSION, TRUE, static_cast<LPARAM>(dwEndFlags), &result) &&
        WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "console-event: the session's end cuts the program short\n");
        TerminateProcess(process.hProcess, CUT_SHORT);
    }
    return true;
}

std::string CommandLineOf(int argc, char** argv)
{
    std::string strLine;
    for (int i = 0; i < argc; ++i)
        strLine += std::string(i ? " " : "") + "\"" + argv[i] + "\"";
    return strLine;
}

// Copies the program's output to ours until a line holds strText; false when the output ended first.
bool EchoUntil(HANDLE hOutput, const std::string& strText)
{
    std::string strLine;
    char ch;
    DWORD dwRead;
    while (ReadFile(hOutput, &ch, 1, &dwRead, nullptr) && dwRead == 1) {
        std::fputc(ch, stdout);
        strLine += ch;
        if (ch == '\n') {
            std::fflush(stdout);
            if (strLine.find(strText) != std::string::npos)
                return true;
            strLine.clear();
        }
    }
    return false;
}

DWORD WINAPI EchoRest(LPVOID pOutput)
{
    char ach[256];
    DWORD dwRead;
    while (ReadFile(static_cast<HANDLE>(pOutput), ach, sizeof ach, &dwRead, nullptr) && dwRead > 0) {
        std::fwrite(ach, 1, dwRead, stdout);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SEvent event = {};
    if (argc < 4 || !EventOf(argv[1], &event)) {
        std::fprintf(stderr, "usage: console-event close|logoff|shutdown|window-logoff|window-shutdown TEXT PROGRAM "
                             "[ARGUMENT...]\n");
        return FAILED;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE hRead, hWrite;
    if (!CreatePipe(&hRead, &hWrite, &inherit, 0))
        return FAILED;
    SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = hWrite;
    startup.hStdError = hWrite;
    PROCESS_INFORMATION process = {};
    std::string strCommand = CommandLineOf(argc - 3, argv + 3);
    if (!CreateProcessA(nullptr, &strCommand[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "console-event: cannot run %s (error %lu)\n", argv[3], GetLastError());
        return FAILED;
    }
    CloseHandle(hWrite);

    if (!EchoUntil(hRead, argv[2])) {
        std::fprintf(stderr, "console-event: the program ended before it showed %s\n", argv[2]);
        return FAILED;
    }
    HANDLE hEcho = CreateThread(nullptr, 0, EchoRest, hRead, 0, nullptr);
    Sleep(SETTLE_MS);
    bool bDelivered = event.delivery == Delivery::Console ? DeliverConsoleEvent(process.hProcess, event.dwCode)
                                                          : DeliverSessionEnd(process, event.dwCode);
    if (!bDelivered) {
        std::fprintf(stderr, "console-event: cannot deliver the event (error %lu)\n", GetLastError());
        TerminateProcess(process.hProcess, FAILED);
        return FAILED;
    }

    if (WaitForSingleObject(process.hProcess, END_WAIT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, HUNG);
        return HUNG;
    }
    WaitForSingleObject(hEcho, END_WAIT_MS);
    DWORD dwStatus = FAILED;
    GetExitCodeProcess(process.hProcess, &dwStatus);
    return static_cast<int>(dwStatus);
}
