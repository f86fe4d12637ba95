// fd_audit.cpp: preloaded into pelmora-cli by the real-time soak; at the program's exit it reports
// every file descriptor still open on the instrument's device.
//
// Its destructor runs after those of the program, so what it sees open is what the program left
// open. It always says that it looked, so that a run in which it never ran cannot pass for clean.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const DEVICE_VARIABLE = "PELMORA_FD_AUDIT_DEVICE";
const int EXIT_DESCRIPTOR_LEFT_OPEN = 97;

// What a descriptor refers to, or an empty string.
std::string TargetOf(const std::string& strLink)
{
    char szTarget[PATH_MAX];
    ssize_t nLength = readlink(strLink.c_str(), szTarget, sizeof szTarget - 1);
    return nLength < 0 ? std::string() : std::string(szTarget, static_cast<size_t>(nLength));
}

__attribute__((destructor)) void AuditAtExit()
{
    const char* pszDevice = std::getenv(DEVICE_VARIABLE);
    if (!pszDevice)
        return;
    char szDevice[PATH_MAX];
    if (!realpath(pszDevice, szDevice))
        std::snprintf(szDevice, sizeof szDevice, "%s", pszDevice);

    DIR* pDir = opendir("/proc/self/fd");
    if (!pDir) {
        std::fprintf(stderr, "fd-audit: cannot list /proc/self/fd\n");
        _exit(EXIT_DESCRIPTOR_LEFT_OPEN);
    }
    int nLeftOpen = 0;
    while (const dirent* pEntry = readdir(pDir)) {
        if (pEntry->d_name[0] == '.')
            continue;
        if (TargetOf(std::string("/proc/self/fd/") + pEntry->d_name) == szDevice) {
            std::fprintf(stderr, "fd-audit: descriptor %s still open on %s\n", pEntry->d_name, szDevice);
            ++nLeftOpen;
        }
    }
    closedir(pDir);
    if (nLeftOpen > 0)
        _exit(EXIT_DESCRIPTOR_LEFT_OPEN);
    std::fprintf(stderr, "fd-audit: nothing left open on %s\n", szDevice);
}

}  // namespace
