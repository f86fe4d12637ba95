// console_event.cpp: console-event.exe, runs a console program and delivers a console event to it, as Windows does when its console closes or its user logs off.
//
// Usage: console-event EVENT TEXT PROGRAM [ARGUMENT...]
//   EVENT: close, logoff or shutdown. The program runs with its output piped through to ours; once
//   a line of it holds TEXT, and a second after, the event is delivered the way Windows delivers
//   it: a thread of the program's own starts at CtrlRoutine with the event.
// Exit status: the program's, or 125 when it could not be run or the event not delivered, 124 when
// it did not end within 60 s of the event.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const DWORD SETTLE_MS = 1000;
const DWORD END_WAIT_MS = 60000;
const DWORD FAILED = 125;
const DWORD HUNG = 124;

bool EventOf(const char* pszName, DWORD* pdwEvent)
{
    const struct {
        const char* pszName;
        DWORD dwEvent;
    } events[] = {{"close", CTRL_CLOSE_EVENT}, {"logoff", CTRL_LOGOFF_EVENT}, {"shutdown", CTRL_SHUTDOWN_EVENT}};
    for (const auto& e : events) {
        if (std::strcmp(pszName, e.pszName) == 0) {
            *pdwEvent = e.dwEvent;
            return true;
        }
    }
    return false;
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
    DWORD dwEvent = 0;
    if (argc < 4 || !EventOf(argv[1], &dwEvent)) {
        std::fprintf(stderr, "usage: console-event close|logoff|shutdown TEXT PROGRAM [ARGUMENT...]\n");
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
    // The system's DLLs stand at the same address in every process.
    auto pfnCtrlRoutine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
    HANDLE hThread = pfnCtrlRoutine ? CreateRemoteThread(process.hProcess, nullptr, 0, pfnCtrlRoutine,
                                                         reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(dwEvent)),
                                                         0, nullptr)
                                    : nullptr;
    if (!hThread) {
        std::fprintf(stderr, "console-event: cannot deliver the event (error %lu)\n", GetLastError());
        TerminateProcess(process.hProcess, FAILED);
        return FAILED;
    }
    CloseHandle(hThread);

    if (WaitForSingleObject(process.hProcess, END_WAIT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, HUNG);
        return HUNG;
    }
    WaitForSingleObject(hEcho, END_WAIT_MS);
    DWORD dwStatus = FAILED;
    GetExitCodeProcess(process.hProcess, &dwStatus);
    return static_cast<int>(dwStatus);
}
