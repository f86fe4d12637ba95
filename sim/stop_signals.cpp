// stop_signals.cpp: the signal handler writes one byte into a pipe (the self-pipe technique), which
// is all that a handler may safely do.
#include "stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zr614 {

namespace {

int g_anPipe[2] = {-1, -1};
const int STOP_SIGNALS[] = {SIGINT, SIGTERM};

void OnStopSignal(int)
{
    int nSavedErrno = errno;
    char c = 0;
    if (write(g_anPipe[1], &c, 1) < 0) {
        // The pipe is full: a stop is already waiting to be seen.
    }
    errno = nSavedErrno;
}

void ClosePipe()
{
    for (int& nFd : g_anPipe) {
        if (nFd >= 0)
            close(nFd);
        nFd = -1;
    }
}

}  // namespace

StopSignals::~StopSignals()
{
    for (int nSignal : STOP_SIGNALS)
        signal(nSignal, SIG_DFL);
    ClosePipe();
}

bool StopSignals::Install()
{
    if (pipe(g_anPipe) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    bool bOk = fcntl(g_anPipe[1], F_SETFL, O_NONBLOCK) == 0;
    for (int nSignal : STOP_SIGNALS)
        bOk = bOk && sigaction(nSignal, &action, nullptr) == 0;
    if (bOk)
        return true;
    int nError = errno;
    for (int nSignal : STOP_SIGNALS)
        signal(nSignal, SIG_DFL);
    ClosePipe();
    errno = nError;
    return false;
}

int StopSignals::ReadFd() const
{
    return g_anPipe[0];
}

}  // namespace zr614
