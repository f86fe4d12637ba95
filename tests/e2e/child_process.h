// child_process.h: a program started for a test, with its output collected line by line as it comes.
#ifndef PELMORA_E2E_CHILD_PROCESS_H
#define PELMORA_E2E_CHILD_PROCESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

typedef std::chrono::steady_clock Clock;

struct TimedLine {
    Clock::time_point at;  // when the line arrived
    std::string text;      // without its line end
};

// The program runs either with standard input on /dev/null and its output on pipes, or on a
// pseudo-terminal of its own, as in a terminal window. Its output is read by threads of their
// own, so that the child never blocks on a full pipe.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed.
    ~ChildProcess();

    // False with the reason in *pError when the program could not be started.
    bool Start(const std::vector<std::string>& argv, std::string* pError);
    // The terminal is the program's controlling terminal, with its usual settings; everything the
    // program writes comes as its output.
    bool StartOnTerminal(const std::vector<std::string>& argv, std::string* pError);
    // Types on the terminal: "\x03" is Ctrl-C, "\n" Enter. False when it could not be typed.
    bool Type(const std::string& text);
    // Closes the terminal, as closing its window does: the system hangs it up, and what the
    // program writes from then on is lost.
    void HangUp();

    // Waits for the first line on standard output that contains `text`; false when none came within
    // `timeout` or before the output ended.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout, TimedLine* pLine);
    // The same on standard error (of a program started with Start).
    bool WaitForErrorLine(const std::string& text, std::chrono::milliseconds timeout, TimedLine* pLine);

    void Signal(int nSignal);

    // The exit status, 128 + the signal number when a signal ended it, or -1 when it had not ended
    // within `timeout` (it is then killed).
    int Wait(std::chrono::milliseconds timeout);

    // Complete once Wait has returned.
    std::vector<TimedLine> Output() const;
    std::vector<TimedLine> Errors() const;
    // The output exactly as it came, line ends included.
    std::string RawOutput() const;

private:
    struct Stream {
        int nFd = -1;
        std::string strRaw;
        std::string strPartial;
        std::vector<TimedLine> lines;
        bool bEnded = false;
        std::atomic<bool> bClose{false};  // the reader closes the descriptor and stops
        std::thread reader;
    };

    void Collect(Stream* pStream);
    bool WaitForLineIn(const Stream& stream, const std::string& text, std::chrono::milliseconds timeout,
                       TimedLine* pLine);
    // Joins the readers and closes their descriptors.
    void JoinReaders();

    pid_t m_pid = -1;
    int m_nStatus = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Stream m_out;  // standard output, or the terminal
    Stream m_err;
};

#endif
