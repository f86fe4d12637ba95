// log_lock_wait.h: the wait for the log's append lock, in short steps that look at the end of the run, and the point where it gives up.
#ifndef PELMORA_LOG_LOCK_WAIT_H
#define PELMORA_LOG_LOCK_WAIT_H

#include "win32.h"

#include <functional>
#include <mutex>
#include <string>

// One try at the lock, which never waits.
enum class LockTry { Taken, Busy, Unsupported };
// Unsupported: the file system keeps no locks, and the record goes on without one.
enum class LockWait { Taken, Unsupported, RunEnded, GaveUp };

// How long a record waits for another program to let go of the log, and how often it tries.
const DWORD LOG_LOCK_LIMIT_MS = 10000;
const DWORD LOG_LOCK_STEP_MS = 20;

// Takes *pThreads, the turn among this process's threads, and then the file's lock through
// tryFileLock, until both are taken or the file has no lock to take; *pThreads is then held,
// else not. Between two tries runEnds (may be empty) is asked whether the run is ending, which
// no record holds up. Gives up after LOG_LOCK_LIMIT_MS on the system's tick count.
LockWait WaitForLogLock(std::unique_lock<std::mutex>* pThreads, const std::function<LockTry()>& tryFileLock,
                        const std::function<bool()>& runEnds);

// Why a record that waited in vain was not written, for the warning that it is lost.
std::string LockWaitFailure(LockWait wait);

#endif
