// fsync_gate.cpp: preloaded into pelmora-cli by the end-to-end tests: each fsync waits until the
// file that PELMORA_FSYNC_GATE names exists, as a slow disk would hold the log's record, for as
// long as the test needs and no longer.
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const useconds_t GATE_POLL_US = 5000;

}  // namespace

extern "C" int fsync(int nFd)
{
    if (const char* pszGate = std::getenv("PELMORA_FSYNC_GATE")) {
        while (access(pszGate, F_OK) != 0)
            usleep(GATE_POLL_US);
    }
    return static_cast<int>(syscall(SYS_fsync, nFd));
}
