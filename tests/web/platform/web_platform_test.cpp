// web_platform_test.cpp: the web build's Windows calls (platform/web) on a virtual clock and a
// scripted line (virtual_lines.js), run by node: the read time-out rule, the bytes before a lost
// device, write limits, the tick count's wrap, and the calls' refusals.
#include "win32.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Puts the line back to a scripted start and must come before each test opens a handle. The clock
// is set to atMs, while event times count from that start: with atMs 1000, a byte scripted at 300
// arrives when the clock shows 1300.
EM_JS(void, ResetLine, (double atMs, const char* pszEvents, int bWritesStall),
      { Module.virtual.reset(atMs, JSON.parse(UTF8ToString(pszEvents)), bWritesStall !== 0); });
// A double, so the clock can pass 2^32 ms, where GetTickCount wraps.
EM_JS(double, VirtualNow, (), { return Module.virtual.now(); });
EM_JS(int, BytesWritten, (), { return Module.virtual.written(); });

int g_nFailures = 0;

// A failed check is counted and printed but does not stop the run, so one run reports every
// failure. The count decides the exit status in main.
void Check(bool bOk, const std::string& strWhat)
{
    if (!bOk) {
        ++g_nFailures;
        std::printf("FAIL: %s\n", strWhat.c_str());
    }
}

// The caller owns the handle and closes it. Opening takes no virtual time, as the elapsed times
// checked afterwards include none.
HANDLE OpenVirtual(const COMMTIMEOUTS& timeouts)
{
    HANDLE h = CreateFileA("VIRTUAL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // SetCommTimeouts takes a pointer to non-const, hence the copy.
    COMMTIMEOUTS set = timeouts;
    SetCommTimeouts(h, &set);
    return h;
}

struct SReadCase {
    const char* pszName;
    // In order: gap between bytes, read limit per byte asked, constant read limit, then the same
    // two limits for writes. {10, 1, 5, 0, 0} with 20 bytes asked ends at 20 * 1 + 5 = 25 ms, so
    // the byte at 24 is taken and the one at 28 is not.
    COMMTIMEOUTS timeouts;
    DWORD dwAsked;
    const char* pszEvents;  // [[at, text], ...] as virtual_lines.js takes them
    const char* pszExpected;
    // Compared exactly; this works because the virtual clock moves in whole milliseconds.
    double dElapsedMs;
};

// CSerialPort's dialogue and answer settings among them: 1 ms (a one-byte read gives up after
// 2 ms) and 4,000 ms (after 8,000 ms).
const SReadCase READ_CASES[] = {
    {"a one-byte read of a silent line gives up after 2 ms", {1, 1, 1, 0, 0}, 1, "[]", "", 2},
    {"the answer's read gives up after 8,000 ms", {4000, 4000, 4000, 0, 0}, 1, "[]", "", 8000},
    {"a byte that comes in time ends the read when it comes", {4000, 4000, 4000, 0, 0}, 1, "[[300, \"\\u0011\"]]",
     "\x11", 300},
    {"bytes waiting before the read are taken at once", {1, 1, 1, 0, 0}, 2, "[[0, \"ZR\"]]", "ZR", 0},
    {"the gap after the last byte ends a longer read", {10, 0, 0, 0, 0}, 8, "[[0, \"AB\"], [5, \"C\"], [40, \"D\"]]",
     "ABC", 15},
    {"the gap counts only once a byte has come", {10, 0, 50, 0, 0}, 8, "[[30, \"A\"]]", "A", 40},
    {"the total limit ends a read whose bytes keep coming", {10, 1, 5, 0, 0}, 20,
     "[[0, \"a\"], [4, \"b\"], [8, \"c\"], [12, \"d\"], [16, \"e\"], [20, \"f\"], [24, \"g\"], [28, \"h\"]]", "abcdefg", 25},
};

void TestReads()
{
    for (const SReadCase& c : READ_CASES) {
        ResetLine(1000, c.pszEvents, FALSE);
        HANDLE h = OpenVirtual(c.timeouts);
        // Must hold the largest dwAsked of the table, now 20.
        char ach[32] = {};
        DWORD dwRead = 99;
        // A time-out is no failure: the call returns TRUE with the bytes that came, perhaps none.
        BOOL bOk = ReadFile(h, ach, c.dwAsked, &dwRead, nullptr);
        std::string strName(c.pszName);
        Check(bOk == TRUE, strName + ": succeeds");
        Check(std::string(ach, dwRead) == c.pszExpected, strName + ": bytes '" + std::string(ach, dwRead) + "'");
        Check(VirtualNow() - 1000 == c.dElapsedMs, strName + ": took " + std::to_string(VirtualNow() - 1000) + " ms");
        CloseHandle(h);
    }
}

void TestLostDevice()
{
    // null marks the loss, at 3 ms. Both bytes are read at 0 ms, the third read gives up at 2 ms,
    // and the fourth would wait until 4 ms but meets the loss first. Changing the time-outs or the
    // 3 shifts which read fails.
    ResetLine(0, "[[0, \"AB\"], [3, null]]", FALSE);
    HANDLE h = OpenVirtual({1, 1, 1, 0, 0});
    BYTE by = 0;
    DWORD dw = 0;
    Check(ReadFile(h, &by, 1, &dw, nullptr) && dw == 1 && by == 'A', "the first byte before the loss");
    Check(ReadFile(h, &by, 1, &dw, nullptr) && dw == 1 && by == 'B', "the second byte before the loss");
    Check(ReadFile(h, &by, 1, &dw, nullptr) == TRUE && dw == 0, "nothing more before the loss: a time-out");
    Check(ReadFile(h, &by, 1, &dw, nullptr) == FALSE && dw == 0, "a read after the loss fails");
    Check(GetLastError() == ERROR_DEVICE_NOT_CONNECTED, "... with ERROR_DEVICE_NOT_CONNECTED");
    Check(WriteFile(h, "B", 1, &dw, nullptr) == FALSE && dw == 0, "a write after the loss fails");
    Check(GetLastError() == ERROR_DEVICE_NOT_CONNECTED, "... with ERROR_DEVICE_NOT_CONNECTED");
    Check(CloseHandle(h) == TRUE, "the handle of a lost line closes");
}

void TestWrites()
{
    ResetLine(0, "[]", FALSE);
    HANDLE h = OpenVirtual({1, 1, 1, 0, 0});
    DWORD dw = 0;
    Check(WriteFile(h, "BOOT\r\n", 6, &dw, nullptr) == TRUE && dw == 6 && BytesWritten() == 6, "a write goes out whole");
    CloseHandle(h);

    ResetLine(0, "[]", TRUE);
    // The limit for 4 bytes is 4 * 1 + 1000 = 1004 ms, and the clock started at 0.
    h = OpenVirtual({1, 1, 1, 1, 1000});
    Check(WriteFile(h, "BOOT", 4, &dw, nullptr) == TRUE && dw == 0, "a write that the port does not take counts nothing");
    Check(VirtualNow() == 1004, "... after its limit, 1,000 ms and 1 ms a byte: " + std::to_string(VirtualNow()));
    CloseHandle(h);
}

void TestClock()
{
    // Three milliseconds before the wrap; a double holds this value exactly.
    ResetLine(4294967296.0 - 3, "[]", FALSE);
    DWORD dwStart = GetTickCount();
    Check(dwStart == 0xFFFFFFFDu, "the tick count just before the wrap: " + std::to_string(dwStart));
    Sleep(5);
    Check(GetTickCount() == 2, "the tick count wraps to 0 after 2^32 ms: " + std::to_string(GetTickCount()));
    // Unsigned 32-bit subtraction: 2 - 0xFFFFFFFD is 5 modulo 2^32.
    Check(GetTickCount() - dwStart == 5, "differences of tick counts hold across the wrap");
}

void TestRefusals()
{
    ResetLine(0, "[]", FALSE);
    Check(CreateFileA("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE,
          "a name that no granted port has does not open");
    Check(GetLastError() == ERROR_FILE_NOT_FOUND, "... with ERROR_FILE_NOT_FOUND");
    HANDLE h = OpenVirtual({1, 1, 1, 0, 0});
    BYTE by = 0;
    // Starts nonzero so that the check for 0 proves the refused call cleared the count.
    DWORD dw = 7;
    // Only a non-null pointer is needed to ask for an overlapped read.
    int nOverlapped = 0;
    Check(ReadFile(h, &by, 1, &dw, &nOverlapped) == FALSE && dw == 0, "overlapped reads are refused");
    Check(GetLastError() == ERROR_INVALID_PARAMETER, "... with ERROR_INVALID_PARAMETER");
    Check(CloseHandle(h) == TRUE, "the handle closes");
    Check(CloseHandle(h) == FALSE && GetLastError() == ERROR_INVALID_HANDLE, "a closed handle is refused");
    // Nothing was opened since the close, so h cannot name a newer handle.
    Check(ReadFile(h, &by, 1, &dw, nullptr) == FALSE && GetLastError() == ERROR_INVALID_HANDLE,
          "a read on a closed handle is refused");
}

}  // namespace

int main()
{
    // Each test resets the line itself, so their order is free.
    TestReads();
    TestLostDevice();
    TestWrites();
    TestClock();
    TestRefusals();
    std::printf(g_nFailures ? "web platform: %d failed\n" : "web platform: all passed\n", g_nFailures);
    // The waits have put main aside and resumed it: only an explicit exit hands node the status.
    std::exit(g_nFailures ? 1 : 0);
}
