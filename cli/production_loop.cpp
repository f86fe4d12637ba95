// production_loop.cpp: the --wait loop over port discovery.
#include "production_loop.h"

#include "console.h"
#include "port_naming.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD DISCOVERY_PERIOD_MS = 500;
// Ctrl-C is looked at this often while the loop waits.
const DWORD INTERRUPT_CHECK_MS = 20;

// The instruments present now; an enumeration that fails counts as none, and says so once.
std::vector<SPortChoice> PresentInstruments(std::string* pstrLastFailure)
{
    std::vector<SPortChoice> ports;
    try {
        ports = ListInstrumentPorts();
        pstrLastFailure->clear();
    } catch (const CString& strFailure) {
        if (*pstrLastFailure != static_cast<const char*>(strFailure))
            std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
        *pstrLastFailure = static_cast<const char*>(strFailure);
    }
    return ports;
}

bool Contains(const std::vector<std::string>& names, const std::string& strName)
{
    for (const std::string& strEach : names) {
        if (strEach == strName)
            return true;
    }
    return false;
}

// Sleeps dwMs unless Ctrl-C comes first; true when it came.
bool SleepUnlessInterrupted(DWORD dwMs)
{
    for (DWORD dwSlept = 0; dwSlept < dwMs; dwSlept += INTERRUPT_CHECK_MS) {
        if (TakeInterrupt())
            return true;
        Sleep(INTERRUPT_CHECK_MS);
    }
    return TakeInterrupt();
}

}  // namespace

int RunProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount)
{
    if (!settings.bQuiet)
        std::printf("Waiting for a ZR614 (Ctrl-C ends)...\n");
    std::fflush(stdout);
    std::string strLastFailure;
    // The ports whose instrument has been updated and is still there.
    std::vector<std::string> done;
    int nUpdated = 0;
    int nFailed = 0;
    bool bInterrupted = false;
    while (!bInterrupted && (nCount == 0 || nUpdated + nFailed < nCount)) {
        // Between updates Ctrl-C ends the loop with its count.
        WatchInterrupt();
        std::vector<std::string> present;
        const SPortChoice* pNext = nullptr;
        const std::vector<SPortChoice> ports = PresentInstruments(&strLastFailure);
        for (const SPortChoice& port : ports)
            present.push_back(static_cast<const char*>(ChoiceName(port)));
        std::vector<std::string> stillThere;
        for (const std::string& strName : done) {
            if (Contains(present, strName))
                stillThere.push_back(strName);
        }
        done = stillThere;
        for (size_t i = 0; i < ports.size() && !pNext; ++i) {
            if (!Contains(done, present[i]))
                pNext = &ports[i];
        }
        if (!pNext) {
            bInterrupted = SleepUnlessInterrupted(DISCOVERY_PERIOD_MS);
            continue;
        }

        const SPortChoice port = *pNext;
        const std::string strNext = static_cast<const char*>(ChoiceName(port));
        if (!settings.bQuiet)
            std::printf("ZR614 found on %s\n", strNext.c_str());
        // During the update Ctrl-C is what it is for a single update.
        EndProgramOnInterrupt(EXIT_FAILED);
        auto updater = std::make_unique<CConsoleUpdater>(port, settings, pTrace);
        if (updater->Run() == EXIT_OK)
            ++nUpdated;
        else
            ++nFailed;
        std::printf("%s\n", FormatOutcomeLine(updater->Outcome()).c_str());
        std::fflush(stdout);
        done.push_back(strNext);
    }
    EndProgramOnInterrupt(EXIT_FAILED);
    std::printf("%d updated, %d failed\n", nUpdated, nFailed);
    std::fflush(stdout);
    bool bAllDone = nCount == 0 || nUpdated + nFailed == nCount;
    return nFailed == 0 && bAllDone ? EXIT_OK : EXIT_FAILED;
}
