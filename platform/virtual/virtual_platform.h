// virtual_platform.h: the test implementation of the Windows calls: a virtual millisecond clock and
// serial devices that answer in virtual time.
//
// Sleep advances the clock and reads wait in it, so that an 8,000 ms time-out costs nothing and
// its exact virtual time can be asserted. GetTickCount steps in 15.625 ms units, as on a PC; the
// performance counter follows the clock to the millisecond. A device is a Peer attached under a name that
// CreateFileA opens; the line records every write with its time and applies the read time-out
// rule of the serial port: a read of n bytes ends when n bytes came, when more than
// ReadIntervalTimeout passes between two bytes, or after ReadTotalTimeoutMultiplier * n +
// ReadTotalTimeoutConstant in all.
//
// Every thread has a virtual world of its own (clock, devices, failures), so that updates on
// several threads can be run side by side, as the updater of several instruments runs them.
#ifndef PELMORA_VIRTUAL_PLATFORM_H
#define PELMORA_VIRTUAL_PLATFORM_H

#include "win32.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vplat {

typedef uint64_t Time;  // virtual milliseconds since Reset, never wrapping
const Time NEVER = ~static_cast<Time>(0);

// The far side of a virtual serial line.
class Peer {
public:
    virtual ~Peer() = default;
    // The host wrote these bytes at virtual time `at`.
    virtual void HostWrote(const BYTE* pData, size_t n, Time at) = 0;
    // The arrival time of the next byte for the host, or NEVER while the peer has nothing to send
    // until the host writes again. The time may lie in the past: the byte is then waiting.
    virtual Time NextByteTime() = 0;
    // Removes and returns the byte that NextByteTime announced.
    virtual BYTE TakeByte() = 0;
    // The time from which the line is hung up (reads and writes fail at once), or NEVER.
    virtual Time HangUpTime() { return NEVER; }
    // The time from which the device takes no more bytes (writes wait out their time-out), or NEVER.
    virtual Time StopsTakingTime() { return NEVER; }
};

// The longest step of GetTickCount, 15.625 ms rounded up: what a deadline on the tick count may
// last beyond its length.
const Time TICK_STEP_MS = 16;

// What a write with no write time-out waits, on a device that takes nothing, before the virtual
// line gives up on it: a day, which no test of a bounded update reaches.
const Time WRITE_WAIT_WITHOUT_TIMEOUT_MS = 24 * 3600 * 1000;

// A peer that sends what the test queues, and lets the test react to writes.
class ScriptedPeer : public Peer {
public:
    // Queues bytes that arrive at `at`, the next ones `gapMs` apart.
    void Send(const std::string& bytes, Time at, Time gapMs = 0);
    void HangUpAt(Time at) { m_hangUp = at; }
    void StopTakingAt(Time at) { m_stopTaking = at; }

    // Everything the host wrote, in order.
    std::string Written() const;
    // A hook run after each write: the test may queue an answer.
    void OnWrite(std::function<void(ScriptedPeer&, const std::string& written, Time at)> hook);

    void HostWrote(const BYTE* pData, size_t n, Time at) override;
    Time NextByteTime() override;
    BYTE TakeByte() override;
    Time HangUpTime() override { return m_hangUp; }
    Time StopsTakingTime() override { return m_stopTaking; }

private:
    struct Pending {
        Time at;
        BYTE by;
    };
    std::deque<Pending> m_pending;  // kept in order of arrival
    std::string m_written;
    std::function<void(ScriptedPeer&, const std::string&, Time)> m_hook;
    Time m_hangUp = NEVER;
    Time m_stopTaking = NEVER;
};

// One write request of the host, as the line saw it.
struct WriteRecord {
    Time at;
    std::string bytes;
};

enum class Call { CreateFile, SetupComm, SetCommState, SetCommTimeouts, ReadFile, WriteFile };

// Whether Windows would take this DCB: a frame it knows, DTR and RTS modes it knows, and XON and
// XOFF characters that differ (Windows checks them even with XON/XOFF off).
bool IsValidDcb(const DCB& dcb);

// Starts afresh: clock at 0 with GetTickCount giving dwTickBase, no devices, no failures, the
// carried image as resource "FILE" 143.
void Reset(DWORD dwTickBase = 0);

Time Now();
void Advance(Time ms);
// The clock below the millisecond, which only the performance counter shows, as on a PC.
void AdvanceUs(Time us);
Time NowUs();
// Every later Sleep returns this many microseconds after its time, as a real one wakes late; a
// Sleep(0) returns at least a microsecond later.
void SetSleepLateness(Time us);

// Attaches a device under a name that CreateFileA opens. The peer must outlive its use.
void Attach(const std::string& name, Peer* pPeer);
// Makes the next nCount calls of `call` fail with dwError.
void Fail(Call call, DWORD dwError = ERROR_GEN_FAILURE, int nCount = 1);

// What the line of `name` saw: its writes, the last line settings and time-outs, open handles.
const std::vector<WriteRecord>& Writes(const std::string& name);
const DCB* LastDcb(const std::string& name);
const COMMTIMEOUTS* LastTimeouts(const std::string& name);
int OpenHandles();
// Number of calls made of `call` since Reset.
int CallCount(Call call);
// Milliseconds that Sleep has paused since Reset.
Time SleptMs();

// The resource "FILE" 143 that the program finds: its text, or none at all.
void SetImageText(const std::string& text);
void RemoveImage();

}  // namespace vplat

#endif
