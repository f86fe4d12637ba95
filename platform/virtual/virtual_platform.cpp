// virtual_platform.cpp: the virtual clock, the virtual serial lines and the scripted resource.
#include "virtual_platform.h"

#include "firmware_text.h"
#include "read_timeout_rule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace vplat {

namespace {

const Time US_PER_MS = 1000;
// A PC's clock interrupt: 64 a second, which the tick count follows.
const Time TICK_INTERRUPTS_PER_SECOND = 64;
// The performance counter's frequency on Windows 10 and later: 10 MHz.
const Time PERFORMANCE_COUNTS_PER_MS = 10000;

// One named line, made by Attach. The Peer belongs to the test and is never deleted here.
// CloseHandle clears only bOpen, so writes, DCB and time-outs stay readable afterwards and carry
// over to the next opening.
struct Line {
    Peer* pPeer = nullptr;
    std::vector<WriteRecord> writes;
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    bool bHasDcb = false;
    bool bHasTimeouts = false;
    bool bOpen = false;
};

struct Failure {
    DWORD dwError;
    int nCount;
};

struct State {
    Time now = 0;
    // Microseconds past `now`, below 1000: only the performance counter shows them.
    Time subUs = 0;
    Time sleepLateUs = 0;
    Time slept = 0;
    DWORD dwTickBase = 0;
    DWORD dwLastError = 0;
    std::map<std::string, Line> lines;
    std::map<Call, Failure> failures;
    std::map<Call, int> calls;
    bool bHasImage = true;
    std::string image;
    bool bImageCustom = false;
};

// Being per thread, a handle opened on one thread matches no line on another and is refused there
// with ERROR_INVALID_HANDLE.
State& S()
{
    thread_local State state;
    return state;
}

// Counts the call and tells whether the test asked it to fail now.
bool Failing(Call call)
{
    // Counted before the failure is looked up, so calls made to fail appear in CallCount too.
    ++S().calls[call];
    auto it = S().failures.find(call);
    if (it == S().failures.end() || it->second.nCount == 0)
        return false;
    --it->second.nCount;
    S().dwLastError = it->second.dwError;
    return true;
}

// A handle is the address of a Line inside the map. It is compared and never dereferenced, so a
// closed, stale or null handle is merely not found.
Line* LineOf(HANDLE h)
{
    for (auto& entry : S().lines)
        if (&entry.second == h && entry.second.bOpen)
            return &entry.second;
    S().dwLastError = ERROR_INVALID_HANDLE;
    return nullptr;
}

// Uses find, not operator[], so asking about an unknown name does not create a line.
Line* Named(const std::string& name)
{
    auto it = S().lines.find(name);
    return it == S().lines.end() ? nullptr : &it->second;
}

}  // namespace

void ScriptedPeer::Send(const std::string& bytes, Time at, Time gapMs)
{
    for (char c : bytes) {
        Pending p{at, static_cast<BYTE>(c)};
        // upper_bound places a byte after those with the same time, so equal times keep the order
        // of queuing. Send("AB", 10, 5) followed by Send("C", 10) delivers A, C, B at 10, 10 and
        // 15.
        auto pos = std::upper_bound(m_pending.begin(), m_pending.end(), p,
                                    [](const Pending& a, const Pending& b) { return a.at < b.at; });
        m_pending.insert(pos, p);
        at += gapMs;
    }
}

std::string ScriptedPeer::Written() const
{
    return m_written;
}

void ScriptedPeer::OnWrite(std::function<void(ScriptedPeer&, const std::string&, Time)> hook)
{
    m_hook = std::move(hook);
}

void ScriptedPeer::HostWrote(const BYTE* pData, size_t n, Time at)
{
    std::string bytes(reinterpret_cast<const char*>(pData), n);
    // Appended before the hook runs, so a hook that calls Written() already finds these bytes
    // there.
    m_written += bytes;
    if (m_hook)
        m_hook(*this, bytes, at);
}

Time ScriptedPeer::NextByteTime()
{
    return m_pending.empty() ? NEVER : m_pending.front().at;
}

// Must not be called on an empty queue. ReadFile keeps to this by taking a byte only when
// NextByteTime lies within its limit.
BYTE ScriptedPeer::TakeByte()
{
    BYTE by = m_pending.front().by;
    m_pending.pop_front();
    return by;
}

bool IsValidDcb(const DCB& dcb)
{
    const BYTE HIGHEST_PARITY = 4;     // space
    const BYTE HIGHEST_STOP_BITS = 2;  // two
    const DWORD HIGHEST_LINE_CONTROL = 3;  // DTR_CONTROL_HANDSHAKE, RTS_CONTROL_TOGGLE
    // A DCB filled with zeros is refused: its baud rate and byte size are out of range, and its
    // XonChar equals its XoffChar.
    return dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= HIGHEST_PARITY &&
           dcb.StopBits <= HIGHEST_STOP_BITS && dcb.fDtrControl <= HIGHEST_LINE_CONTROL &&
           dcb.fRtsControl <= HIGHEST_LINE_CONTROL && dcb.XonChar != dcb.XoffChar;
}

// Replaces the whole state of the calling thread, so handles and whatever Writes, LastDcb and
// LastTimeouts returned earlier must not be used afterwards.
void Reset(DWORD dwTickBase)
{
    S() = State();
    S().dwTickBase = dwTickBase;
}

Time Now()
{
    return S().now;
}

void Advance(Time ms)
{
    S().now += ms;
}

void AdvanceUs(Time us)
{
    // Whole milliseconds are carried into `now` to keep subUs below 1000: 700 held plus 600 added
    // makes 1300, which moves the clock by 1 ms and leaves 300.
    S().subUs += us;
    S().now += S().subUs / US_PER_MS;
    S().subUs %= US_PER_MS;
}

Time NowUs()
{
    return S().now * US_PER_MS + S().subUs;
}

void SetSleepLateness(Time us)
{
    S().sleepLateUs = us;
}

void Attach(const std::string& name, Peer* pPeer)
{
    // Attaching to a name already in use swaps the peer only; the line's records, settings and
    // open state stay.
    S().lines[name].pPeer = pPeer;
}

void Fail(Call call, DWORD dwError, int nCount)
{
    // A later Fail for the same call replaces the earlier one, and a count of 0 cancels it.
    S().failures[call] = Failure{dwError, nCount};
}

const std::vector<WriteRecord>& Writes(const std::string& name)
{
    static const std::vector<WriteRecord> none;
    Line* pLine = Named(name);
    return pLine ? pLine->writes : none;
}

// Null until SetCommState has accepted a DCB; a refused one leaves the last accepted in place.
const DCB* LastDcb(const std::string& name)
{
    Line* pLine = Named(name);
    return pLine && pLine->bHasDcb ? &pLine->dcb : nullptr;
}

const COMMTIMEOUTS* LastTimeouts(const std::string& name)
{
    Line* pLine = Named(name);
    return pLine && pLine->bHasTimeouts ? &pLine->timeouts : nullptr;
}

int OpenHandles()
{
    return static_cast<int>(std::count_if(S().lines.begin(), S().lines.end(),
                                          [](const std::pair<const std::string, Line>& e) { return e.second.bOpen; }));
}

int CallCount(Call call)
{
    return S().calls[call];
}

Time SleptMs()
{
    return S().slept;
}

void SetImageText(const std::string& text)
{
    S().bHasImage = true;
    // A flag of its own, rather than a test for empty text, lets a test supply an empty image.
    S().bImageCustom = true;
    S().image = text;
}

void RemoveImage()
{
    S().bHasImage = false;
}

}  // namespace vplat

using namespace vplat;

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD dwShareMode, LPVOID, DWORD, DWORD, HANDLE)
{
    if (Failing(Call::CreateFile))
        return INVALID_HANDLE_VALUE;
    Line* pLine = lpFileName ? Named(lpFileName) : nullptr;
    if (!pLine || !pLine->pPeer) {
        S().dwLastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // Like a serial port opened without sharing, a line has one opener at a time.
    if (pLine->bOpen || dwShareMode != 0) {
        // An open line gives ERROR_ACCESS_DENIED even when the share mode is wrong as well.
        S().dwLastError = pLine->bOpen ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    pLine->bOpen = true;
    // Map elements do not move when further lines are attached, so this address stays valid until
    // Reset.
    return pLine;
}

BOOL SetupComm(HANDLE hFile, DWORD, DWORD)
{
    // LineOf is skipped on a scripted failure, which keeps the error code the test chose from
    // being overwritten.
    return !Failing(Call::SetupComm) && LineOf(hFile);
}

BOOL SetCommState(HANDLE hFile, DCB* lpDCB)
{
    if (Failing(Call::SetCommState))
        return FALSE;
    Line* pLine = LineOf(hFile);
    if (!pLine || !lpDCB)
        return FALSE;
    if (!IsValidDcb(*lpDCB)) {
        S().dwLastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    pLine->dcb = *lpDCB;
    pLine->bHasDcb = true;
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, COMMTIMEOUTS* lpCommTimeouts)
{
    if (Failing(Call::SetCommTimeouts))
        return FALSE;
    Line* pLine = LineOf(hFile);
    if (!pLine || !lpCommTimeouts)
        return FALSE;
    pLine->timeouts = *lpCommTimeouts;
    pLine->bHasTimeouts = true;
    return TRUE;
}

// Each pass finds the next event (hang-up, byte or time limit) and moves the clock straight to it.
// Asked for 0 bytes, the read succeeds without moving the clock.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nToRead, LPDWORD lpRead, LPVOID)
{
    if (lpRead)
        *lpRead = 0;
    if (Failing(Call::ReadFile))
        return FALSE;
    Line* pLine = LineOf(hFile);
    if (!pLine)
        return FALSE;
    Peer& peer = *pLine->pPeer;
    // The rule of the real calls, on the virtual clock: its microseconds are whole milliseconds here.
    platform_common::ReadTimeoutRule rule(pLine->timeouts, nToRead, S().now * US_PER_MS);
    BYTE* pOut = static_cast<BYTE*>(lpBuffer);
    DWORD got = 0;
    while (got < nToRead) {
        int nWaitMs = rule.PollTimeoutMs(S().now * US_PER_MS);
        // Worked out afresh for each byte. At clock 100 with 50 ms to wait the limit is 150: a
        // byte due at 150 is still taken, one due at 151 ends the read at 150.
        Time limit = nWaitMs < 0 ? NEVER : S().now + static_cast<Time>(nWaitMs);
        // Bytes due before the hang-up are still delivered, but at the same time the hang-up wins:
        // with a hang-up at 200 and bytes at 150 and 200, only the first is read.
        Time hangUp = peer.HangUpTime();
        Time next = peer.NextByteTime();
        if (hangUp <= std::min(next, limit)) {
            // A hung-up line fails at once, not at the end of the time-out.
            S().now = std::max(S().now, hangUp);
            S().dwLastError = ERROR_DEVICE_NOT_CONNECTED;
            // The call fails, yet the count tells how many bytes were already copied.
            if (lpRead)
                *lpRead = got;
            return FALSE;
        }
        if (next == NEVER && limit == NEVER) {
            // Windows would wait for good; on the virtual clock that is a test that can never end.
            std::fprintf(stderr, "virtual ReadFile: no time-out and nothing will ever come\n");
            std::abort();
        }
        if (next > limit) {
            S().now = std::max(S().now, limit);
            break;
        }
        // The maximum keeps the clock from running backwards when the byte was already waiting.
        S().now = std::max(S().now, next);
        pOut[got++] = peer.TakeByte();
        rule.BytesArrived(S().now * US_PER_MS);
    }
    if (lpRead)
        *lpRead = got;
    // A read that timed out also succeeds; only the count shows that fewer bytes came.
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nToWrite, LPDWORD lpWritten, LPVOID)
{
    if (lpWritten)
        *lpWritten = 0;
    if (Failing(Call::WriteFile))
        return FALSE;
    Line* pLine = LineOf(hFile);
    if (!pLine)
        return FALSE;
    if (pLine->pPeer->HangUpTime() <= S().now) {
        S().dwLastError = ERROR_DEVICE_NOT_CONNECTED;
        return FALSE;
    }
    if (pLine->pPeer->StopsTakingTime() <= S().now) {
        // Nothing is taken: the write waits out its time-out and succeeds with no byte written.
        const COMMTIMEOUTS& to = pLine->timeouts;
        // Widened to 64 bits before multiplying, so the product cannot wrap. A multiplier of 10,
        // 20 bytes and a constant of 500 give 700 ms.
        Time limit = static_cast<Time>(to.WriteTotalTimeoutMultiplier) * nToWrite + to.WriteTotalTimeoutConstant;
        S().now += limit ? limit : WRITE_WAIT_WITHOUT_TIMEOUT_MS;
        return TRUE;
    }
    const BYTE* pData = static_cast<const BYTE*>(lpBuffer);
    // Recorded before the peer is told, so a hook can already find this write in Writes. A write
    // that fails or stalls above is not recorded.
    pLine->writes.push_back(WriteRecord{S().now, std::string(reinterpret_cast<const char*>(pData), nToWrite)});
    pLine->pPeer->HostWrote(pData, nToWrite, S().now);
    if (lpWritten)
        *lpWritten = nToWrite;
    return TRUE;
}

BOOL CloseHandle(HANDLE hObject)
{
    // LineOf finds open lines only, so closing a handle twice fails the second time.
    Line* pLine = LineOf(hObject);
    if (!pLine)
        return FALSE;
    pLine->bOpen = false;
    return TRUE;
}

DWORD GetLastError()
{
    return S().dwLastError;
}

void SetLastError(DWORD dwErrCode)
{
    S().dwLastError = dwErrCode;
}

// The tick count moves only at the clock interrupt, every 15.625 ms, by the whole milliseconds
// passed: 0, 15, 31, 46, 62... as a PC's does whatever timer resolution a program asks for.
DWORD GetTickCount()
{
    // Both divisions round down: at 47 ms, 47 * 64 / 1000 gives 3 interrupts, and 3 * 1000 / 64
    // gives 46 ms.
    Time interrupts = S().now * TICK_INTERRUPTS_PER_SECOND / 1000u;
    // The sum is cut to 32 bits, so a high base makes the count wrap: 0xFFFFFFF0 plus 31 gives 15.
    return static_cast<DWORD>(S().dwTickBase + interrupts * 1000u / TICK_INTERRUPTS_PER_SECOND);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    // One microsecond is 10 counts, so 1 ms and 250 us read as 12500.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(NowUs() * PERFORMANCE_COUNTS_PER_MS / US_PER_MS);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    lpFrequency->QuadPart = static_cast<LONGLONG>(PERFORMANCE_COUNTS_PER_MS * 1000);
    return TRUE;
}

void Sleep(DWORD dwMilliseconds)
{
    S().now += dwMilliseconds;
    // Only the time asked for is added up; lateness moves the clock but not SleptMs.
    S().slept += dwMilliseconds;
    // Even Sleep(0), which only gives up the processor, returns a little later, never at once.
    AdvanceUs(std::max<Time>(S().sleepLateUs, dwMilliseconds == 0 ? 1 : 0));
}

namespace {

// The one resource there is: "FILE" 143.
int g_nImageResource;

const std::string& ImageText()
{
    // Built with an explicit size, so the text need not end in a zero and may contain some.
    static const std::string carried(g_achFirmwareText, g_nFirmwareTextSize);
    return S().bImageCustom ? S().image : carried;
}

bool IsImageResource(LPCSTR lpName, LPCSTR lpType)
{
    // A type below 0x10000 is a number made with MAKEINTRESOURCEA, not a text to read.
    bool bTypeIsText = reinterpret_cast<uintptr_t>(lpType) > 0xFFFF;
    // The name is compared as a pointer value and never read. bTypeIsText must be tested before
    // the string is built, since a numeric type is no readable address.
    return lpName == MAKEINTRESOURCEA(143) && bTypeIsText && std::string(lpType) == "FILE";
}

}  // namespace

HRSRC FindResourceA(HMODULE, LPCSTR lpName, LPCSTR lpType)
{
    if (!S().bHasImage || !IsImageResource(lpName, lpType)) {
        S().dwLastError = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    // The variable's address alone serves as the resource handle, and LoadResource passes the same
    // address on; its value is never used.
    return &g_nImageResource;
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo)
{
    return hResInfo == &g_nImageResource ? &g_nImageResource : nullptr;
}

LPVOID LockResource(HGLOBAL hResData)
{
    // Points into the stored text itself: the caller must not write through it, nor keep it past
    // SetImageText or Reset.
    return hResData == &g_nImageResource ? const_cast<char*>(ImageText().data()) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo)
{
    // The length of the text without a terminating zero.
    return hResInfo == &g_nImageResource ? static_cast<DWORD>(ImageText().size()) : 0;
}
