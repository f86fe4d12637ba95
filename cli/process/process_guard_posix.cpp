// process_guard_posix.cpp: standard streams and signals on Linux and macOS.
#include "process_guard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// Read by every thread (a record that waits for the log's lock asks them): atomics that a
// signal handler may set, as they take no lock.
static_assert(std::atomic<bool>::is_always_lock_free, "the signals' flags must be lock-free");
std::atomic<bool> g_bTerminate{false};
std::atomic<bool> g_bHungUp{false};
volatile sig_atomic_t g_nResized = 0;

void RaiseTerminate(int)
{
    g_bTerminate = true;
}

void RaiseHungUp(int)
{
    g_bHungUp = true;
}

// nohup, and a service manager that wants no hang-up to end the program, start it so.
bool IgnoredAtStart(int nSignal)
{
    struct sigaction action = {};
    return sigaction(nSignal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

void RaiseResized(int)
{
    g_nResized = 1;
}

void Catch(int nSignal, void (*pfnHandler)(int))
{
    struct sigaction action = {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(nSignal, &action, nullptr);
}

void Ignore(int nSignal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(nSignal, &action, nullptr);
}

}  // namespace

void GuardProcess()
{
    // open takes the lowest free number: going up from 0 fills each closed stream in turn.
    for (int nFd = STDIN_FILENO; nFd <= STDERR_FILENO; ++nFd) {
        if (fcntl(nFd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int nNull = open("/dev/null", nFd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (nNull >= 0 && nNull != nFd)
            close(nNull);
    }
    // A reader that went away (| head), a terminal that hung up and a transcript that reached the
    // size limit of files end no transfer.
    Ignore(SIGPIPE);
    if (!IgnoredAtStart(SIGHUP))
        Catch(SIGHUP, RaiseHungUp);
    Ignore(SIGXFSZ);
    // Run in the background of its terminal, the program must not stop itself by writing there
    // (stty tostop) or by a read that slips through: every other port's transfer would freeze.
    Ignore(SIGTTOU);
    Ignore(SIGTTIN);
    Catch(SIGTERM, RaiseTerminate);
    Catch(SIGWINCH, RaiseResized);
}

bool TerminationRequested()
{
    return g_bTerminate;
}

bool HangUpHappened()
{
    return g_bHungUp;
}

void EndProcessNow(int nExitStatus)
{
    std::fflush(stdout);
    std::quick_exit(nExitStatus);
}

std::string HostDescription()
{
    struct utsname system;
    if (uname(&system) != 0)
        return "unknown";
    return std::string(system.nodename) + " (" + system.sysname + " " + system.release + " " + system.machine + ")";
}

size_t TerminalColumns()
{
    struct winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

bool TakeResize()
{
    if (!g_nResized)
        return false;
    g_nResized = 0;
    return true;
}
