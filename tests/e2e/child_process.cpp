// child_process.cpp: starting a program with posix_spawn and collecting its output as it comes.
#include "child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child on pipes or on a pseudo-terminal, while one reader thread per stream cuts its
// output into time-stamped lines. The readers fill the streams under m_mutex and signal m_changed,
// on which the line waits sleep. Wait reaps the child and then joins the readers, so the output is
// whole when it returns. m_nStatus stays negative until the child is reaped, which tells the other
// methods whether m_pid may still be signalled.
extern char** environ;

namespace {

const std::chrono::milliseconds WAIT_POLL(5);
// How soon a reader sees that its descriptor is to be closed.
const int READ_POLL_MS = 50;

// Entries of -1 are skipped, so this also suits a pair that pipe2 never filled.
void ClosePipe(int anFds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (anFds[i] >= 0)
            close(anFds[i]);
        anFds[i] = -1;
    }
}

}  // namespace

ChildProcess::~ChildProcess()
{
    // Once reaped, the pid may belong to another process, so it is killed only while no status is
    // known. The kill comes before the join because the readers run until the output ends.
    if (m_pid > 0 && m_nStatus < 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    JoinReaders();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* pError)
{
    int anOut[2] = {-1, -1};
    int anErr[2] = {-1, -1};
    // Close-on-exec leaves the child only the copies made by dup2. A stray write end in another
    // child would hold back the end of the output.
    if (pipe2(anOut, O_CLOEXEC) != 0 || pipe2(anErr, O_CLOEXEC) != 0) {
        *pError = std::string("pipe: ") + std::strerror(errno);
        ClosePipe(anOut);
        ClosePipe(anErr);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, anOut[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, anErr[1], STDERR_FILENO);
    // A session of its own: the program has no controlling terminal to ask its questions on,
    // whether the tests run from a terminal or not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int nError = posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the readers would never see the end of the output.
    close(anOut[1]);
    close(anErr[1]);
    if (nError != 0) {
        *pError = argv[0] + ": " + std::strerror(nError);
        m_pid = -1;
        close(anOut[0]);
        close(anErr[0]);
        return false;
    }

    m_out.nFd = anOut[0];
    m_err.nFd = anErr[0];
    m_out.reader = std::thread(&ChildProcess::Collect, this, &m_out);
    m_err.reader = std::thread(&ChildProcess::Collect, this, &m_err);
    return true;
}

bool ChildProcess::StartOnTerminal(const std::vector<std::string>& argv, std::string* pError)
{
    // Built before the fork, so that the child has nothing to allocate before execv.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int nMaster = -1;
    m_pid = forkpty(&nMaster, nullptr, nullptr, nullptr);
    if (m_pid < 0) {
        *pError = std::string("forkpty: ") + std::strerror(errno);
        return false;
    }
    if (m_pid == 0) {
        execv(args[0], args.data());
        // A program that cannot be executed shows up as exit status 127 from Wait, not as false
        // here. _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    m_out.nFd = nMaster;
    m_out.reader = std::thread(&ChildProcess::Collect, this, &m_out);
    return true;
}

bool ChildProcess::Type(const std::string& text)
{
    return m_out.nFd >= 0 && write(m_out.nFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::HangUp()
{
    // A read under way holds the terminal open: its reader closes it, between two waits.
    m_out.bClose = true;
    if (m_out.reader.joinable())
        m_out.reader.join();
}

void ChildProcess::Collect(Stream* pStream)
{
    char achBuffer[4096];
    for (;;) {
        pollfd wait = {pStream->nFd, POLLIN, 0};
        if (poll(&wait, 1, READ_POLL_MS) == 0 && !pStream->bClose)
            continue;
        // Checked before the read, so output still pending at a hang-up is dropped.
        if (pStream->bClose) {
            std::lock_guard<std::mutex> lock(m_mutex);
            close(pStream->nFd);
            pStream->nFd = -1;
            pStream->bEnded = true;
            m_changed.notify_all();
            return;
        }
        ssize_t nRead = read(pStream->nFd, achBuffer, sizeof achBuffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        // One stamp serves every line completed by this read.
        Clock::time_point at = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        // A pipe ends with 0, a Linux pseudo-terminal with an error once its other side is closed;
        // both end the stream, and an unfinished last line still counts as a line.
        if (nRead <= 0) {
            if (!pStream->strPartial.empty())
                pStream->lines.push_back({at, pStream->strPartial});
            pStream->bEnded = true;
            m_changed.notify_all();
            return;
        }
        pStream->strRaw.append(achBuffer, static_cast<size_t>(nRead));
        // A line may span reads: "ab\ncd" stores "ab" and keeps "cd" for the next read to
        // continue. A '\r' before the '\n' stays in the text.
        for (ssize_t i = 0; i < nRead; ++i) {
            if (achBuffer[i] == '\n') {
                pStream->lines.push_back({at, pStream->strPartial});
                pStream->strPartial.clear();
            } else {
                pStream->strPartial += achBuffer[i];
            }
        }
        m_changed.notify_all();
    }
}

bool ChildProcess::WaitForLine(const std::string& text, std::chrono::milliseconds timeout, TimedLine* pLine)
{
    return WaitForLineIn(m_out, text, timeout, pLine);
}

bool ChildProcess::WaitForErrorLine(const std::string& text, std::chrono::milliseconds timeout, TimedLine* pLine)
{
    return WaitForLineIn(m_err, text, timeout, pLine);
}

// Each call scans from the first line, so a line found before is found again. nSeen spares
// rescanning after a wake-up, and the fixed deadline keeps new output from extending the wait.
bool ChildProcess::WaitForLineIn(const Stream& stream, const std::string& text, std::chrono::milliseconds timeout,
                                 TimedLine* pLine)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    size_t nSeen = 0;
    Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        for (; nSeen < stream.lines.size(); ++nSeen) {
            if (stream.lines[nSeen].text.find(text) != std::string::npos) {
                *pLine = stream.lines[nSeen];
                return true;
            }
        }
        // bEnded is tested after the scan, so the final lines are still searched. The wait
        // releases the mutex, which lets Collect add lines.
        if (stream.bEnded || m_changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void ChildProcess::Signal(int nSignal)
{
    if (m_pid > 0 && m_nStatus < 0)
        kill(m_pid, nSignal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_pid <= 0)
        return -1;
    Clock::time_point deadline = Clock::now() + timeout;
    while (m_nStatus < 0) {
        int nStatus = 0;
        pid_t pid = waitpid(m_pid, &nStatus, WNOHANG);
        if (pid == m_pid) {
            // Exit code 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
            m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
            break;
        }
        // Tested after waitpid, so even a zero timeout notices a child that has already ended.
        if (Clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            // Only this call returns -1; a later Wait finds the stored 137 and returns that.
            m_nStatus = 128 + SIGKILL;
            JoinReaders();
            return -1;
        }
        std::this_thread::sleep_for(WAIT_POLL);
    }
    JoinReaders();
    return m_nStatus;
}

// Joins before closing, since a reader still uses its descriptor. Calling it again does nothing,
// because the thread is no longer joinable and the descriptor is -1.
void ChildProcess::JoinReaders()
{
    for (Stream* pStream : {&m_out, &m_err}) {
        if (pStream->reader.joinable())
            pStream->reader.join();
        if (pStream->nFd >= 0)
            close(pStream->nFd);
        pStream->nFd = -1;
    }
}

std::vector<TimedLine> ChildProcess::Output() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out.lines;
}

std::vector<TimedLine> ChildProcess::Errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_err.lines;
}

// Unlike Output, this includes a line not yet ended, such as a question waiting for its answer.
std::string ChildProcess::RawOutput() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out.strRaw;
}
