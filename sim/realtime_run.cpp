// realtime_run.cpp: one select loop over the master, the line's schedule and the stop pipe.
#include "realtime_run.h"

#include "select_wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <unistd.h>

namespace zr614 {

namespace {

// Due bytes are handed to the line in pieces up to this size. While the updater does not read
// and the line is full, the instrument's schedule waits, so that an endless babble stays lazy.
const std::size_t WRITE_CHUNK = 4096;

}  // namespace

RunEnd RunInRealTime(PseudoTerminal& terminal, CLineModel& line, std::chrono::steady_clock::time_point origin,
                     Time timeoutMs, int nStopFd, LineRecord* pRecord)
{
    auto elapsed = [origin]() {
        return static_cast<LineTime>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - origin).count());
    };
    const LineTime deadline = timeoutMs ? timeoutMs * NS_PER_MS : LINE_NEVER;
    const int nMaster = terminal.MasterFd();
    const int nWatch = terminal.WatchFd();
    std::string due;
    bool bHeard = false;  // the updater has sent something in this session
    auto receive = [&]() {
        uint8_t abInput[4096];
        ssize_t nRead = read(nMaster, abInput, sizeof abInput);
        if (nRead > 0) {
            if (pRecord)
                pRecord->received.append(reinterpret_cast<const char*>(abInput), static_cast<std::size_t>(nRead));
            line.Receive(abInput, static_cast<std::size_t>(nRead), elapsed());
            bHeard = true;
        }
        return nRead;
    };
    for (;;) {
        LineTime now = elapsed();
        if (now >= line.HangUpTime()) {
            terminal.CloseMaster();
            return RunEnd::HungUp;
        }
        if (now >= deadline)
            return RunEnd::TimedOut;
        while (due.size() < WRITE_CHUNK && line.NextOutputTime() <= now)
            due += static_cast<char>(line.TakeOutput());
        if (!due.empty()) {
            ssize_t nWritten = write(nMaster, due.data(), due.size());
            if (nWritten > 0) {
                if (pRecord)
                    pRecord->sent.append(due, 0, static_cast<std::size_t>(nWritten));
                due.erase(0, static_cast<std::size_t>(nWritten));
            }
            else if (nWritten < 0 && errno != EAGAIN && errno != EINTR)
                return RunEnd::LineClosed;
        }

        LineTime wake = std::min({line.HangUpTime(), deadline, due.empty() ? line.NextOutputTime() : LINE_NEVER});
        // select, not poll: the line's times are finer than poll's milliseconds.
        fd_set readable;
        fd_set writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(nMaster, &readable);
        FD_SET(nStopFd, &readable);
        FD_SET(nWatch, &readable);
        if (!due.empty())
            FD_SET(nMaster, &writable);
        timeval wait;
        if (select(std::max({nMaster, nStopFd, nWatch}) + 1, &readable, &writable, nullptr,
                   WaitUntil(wake, elapsed(), &wait)) < 0) {
            if (errno == EINTR)
                continue;
            return RunEnd::Failed;
        }
        if (FD_ISSET(nStopFd, &readable))
            return RunEnd::Stopped;
        if (FD_ISSET(nMaster, &readable)) {
            ssize_t nRead = receive();
            if (nRead > 0 || (nRead < 0 && (errno == EAGAIN || errno == EINTR)))
                continue;
            return RunEnd::LineClosed;
        }
        if (FD_ISSET(nWatch, &readable)) {
            if (!terminal.TakeOpensAndCloses())
                return RunEnd::Failed;
            // A program that opens the device and closes it unheard (a probe) leaves the session as
            // it is. What the updater wrote before its close is read before the session ends.
            if (bHeard && terminal.OthersOpen() == 0) {
                while (receive() > 0) {
                }
                return RunEnd::LineClosed;
            }
        }
    }
}

const char* DescribeRunEnd(RunEnd end)
{
    switch (end) {
    case RunEnd::LineClosed:
        return "the updater closed the line";
    case RunEnd::HungUp:
        return "the instrument hung up";
    case RunEnd::TimedOut:
        return "timed out";
    case RunEnd::Stopped:
        return "stopped by a signal";
    case RunEnd::Failed:
        return "the line failed";
    }
    return "";
}

}  // namespace zr614
