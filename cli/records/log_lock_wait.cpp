// log_lock_wait.cpp: the wait for the log's append lock, bounded and cut short by the end of the run.
#include "log_lock_wait.h"

namespace {

LockTry TryBoth(std::unique_lock<std::mutex>* pThreads, const std::function<LockTry()>& tryFileLock)
{
    if (!pThreads->try_lock())
        return LockTry::Busy;
    const LockTry taken = tryFileLock();
    if (taken == LockTry::Busy)
        pThreads->unlock();
    return taken;
}

}  // namespace

LockWait WaitForLogLock(std::unique_lock<std::mutex>* pThreads, const std::function<LockTry()>& tryFileLock,
                        const std::function<bool()>& runEnds)
{
    const DWORD dwStart = GetTickCount();
    for (;;) {
        switch (TryBoth(pThreads, tryFileLock)) {
        case LockTry::Taken:
            return LockWait::Taken;
        case LockTry::Unsupported:
            return LockWait::Unsupported;
        case LockTry::Busy:
            break;
        }
        if (runEnds && runEnds())
            return LockWait::RunEnded;
        if (GetTickCount() - dwStart >= LOG_LOCK_LIMIT_MS)
            return LockWait::GaveUp;
        Sleep(LOG_LOCK_STEP_MS);
    }
}

std::string LockWaitFailure(LockWait wait)
{
    if (wait == LockWait::RunEnded)
        return "another program still held its lock as the run ended";
    return "another program has held its lock for " + std::to_string(LOG_LOCK_LIMIT_MS / 1000) + " s";
}
