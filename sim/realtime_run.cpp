// realtime_run.cpp: one poll loop over the master, the instrument's schedule and the stop pipe.
#include "realtime_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace zr614 {

namespace {

// Due bytes are handed to the line in pieces up to this size. While the updater does not read
// and the line is full, the instrument's schedule waits, so that an endless babble stays lazy.
const std::size_t WRITE_CHUNK = 4096;

int PollTimeout(Time wake, Time now)
{
    if (wake == NEVER)
        return -1;
    return wake <= now ? 0 : static_cast<int>(std::min<Time>(wake - now, INT_MAX));
}

}  // namespace

RunEnd RunInRealTime(PseudoTerminal& terminal, Instrument& instrument, Time timeoutMs, int nStopFd,
                     LineRecord* pRecord)
{
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start]() {
        return static_cast<Time>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    const Time deadline = timeoutMs ? timeoutMs : NEVER;
    const int nMaster = terminal.MasterFd();
    std::string due;
    for (;;) {
        Time now = elapsed();
        if (now >= instrument.HangUpTime()) {
            terminal.CloseMaster();
            return RunEnd::HungUp;
        }
        if (now >= deadline)
            return RunEnd::TimedOut;
        while (due.size() < WRITE_CHUNK && instrument.NextOutputTime() <= now)
            due += static_cast<char>(instrument.TakeOutput());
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

        Time wake = std::min({instrument.HangUpTime(), deadline, due.empty() ? instrument.NextOutputTime() : NEVER});
        pollfd fds[2] = {{nMaster, static_cast<short>(POLLIN | (due.empty() ? 0 : POLLOUT)), 0},
                         {nStopFd, POLLIN, 0}};
        if (poll(fds, 2, PollTimeout(wake, elapsed())) < 0) {
            if (errno == EINTR)
                continue;
            return RunEnd::Failed;
        }
        if (fds[1].revents)
            return RunEnd::Stopped;
        if (fds[0].revents & POLLIN) {
            uint8_t abInput[4096];
            ssize_t nRead = read(nMaster, abInput, sizeof abInput);
            if (nRead > 0) {
                if (pRecord)
                    pRecord->received.append(reinterpret_cast<const char*>(abInput), static_cast<std::size_t>(nRead));
                instrument.Receive(abInput, static_cast<std::size_t>(nRead), elapsed());
                // The updater has the device open: from now on its close hangs up the master.
                if (terminal.HoldsSlave())
                    terminal.ReleaseSlave();
                continue;
            }
            if (nRead < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            return RunEnd::LineClosed;
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return RunEnd::LineClosed;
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
