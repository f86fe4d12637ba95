// production_loop.cpp: the --wait loop over port discovery: instruments known by port and serial number, a settle time, busy ports tried again.
#include "production_loop.h"

#include "console.h"
#include "json_view.h"
#include "port_diagnosis.h"
#include "port_enumerator.h"
#include "port_naming.h"
#include "process_guard.h"
#include "shown_text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD DISCOVERY_PERIOD_MS = 500;
// How many discovery periods a port that would not open is watched for its going.
const int VANISHING_LOOKS = 6;
// A port that has just appeared may not be ready: udev has yet to give it its group and mode,
// or another program (a modem manager) looks at it first.
const DWORD SETTLE_MS = 1000;
// A port that refuses access or is busy is tried this often, a second apart, before its update
// counts as failed.
const int OPEN_TRIES = 3;
const char* const WAITING_TEXT = "Waiting for a ZR614 (Ctrl-C ends)...";
const char* const WAITING_AGAIN_TEXT = "Waiting for the next ZR614 (Ctrl-C ends)...";
// Ctrl-C is looked at this often while the loop waits.
const DWORD INTERRUPT_CHECK_MS = 20;

// An instrument as the loop knows it: on its port, by its USB serial number where it gives one,
// so that another instrument on the same port is a new one even when it took the place of the
// first between two looks.
struct SInstrumentKey {
    std::string strPort;
    std::string strSerialNumber;

    bool operator==(const SInstrumentKey& other) const
    {
        return strPort == other.strPort && strSerialNumber == other.strSerialNumber;
    }
};

struct SPresent {
    SInstrumentKey key;
    SPortChoice choice;
};

struct SSeen {
    SInstrumentKey key;
    DWORD dwFirstSeen;
};

// The instruments present now; an enumeration that fails counts as none, and says so once.
std::vector<SPresent> PresentInstruments(std::string* pstrLastFailure)
{
    std::vector<SPresent> present;
    CPortInfoArray ports;
    try {
        ListMachinePorts(ports);
        pstrLastFailure->clear();
    } catch (const CString& strFailure) {
        if (*pstrLastFailure != static_cast<const char*>(strFailure))
            std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
        *pstrLastFailure = static_cast<const char*>(strFailure);
        return present;
    }
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (!IsInstrumentPort(ports[i]))
            continue;
        SPortChoice choice = ChoiceOfListedPort(ports[i]);
        present.push_back({{static_cast<const char*>(ChoiceName(choice)),
                            static_cast<const char*>(ports[i].m_strSerialNumber)},
                           choice});
    }
    return present;
}

// The given ports whose devices are there now, each known by its device: a node made anew under
// the same name, as a new instrument plugged into the same socket, is another instrument.
std::vector<SPresent> PresentGivenPorts(const std::vector<SPortChoice>& given)
{
    std::vector<SPresent> present;
    for (const SPortChoice& choice : given) {
        const std::string strName = static_cast<const char*>(ChoiceName(choice));
        const std::string strDevice = DeviceIdentity(strName);
        if (!strDevice.empty())
            present.push_back({{strName, strDevice}, choice});
    }
    return present;
}

bool IsPresent(const std::vector<SPresent>& present, const SInstrumentKey& key)
{
    for (const SPresent& each : present) {
        if (each.key == key)
            return true;
    }
    return false;
}

// Ctrl-C (*pbCtrlC then true), the program told to end (SIGTERM; on Windows the console closed
// or the session ending), or its terminal gone, which between two updates finds no transfer to
// protect.
bool EndOfLoopAsked(bool* pbCtrlC)
{
    *pbCtrlC = TakeInterrupt();
    return *pbCtrlC || TerminationRequested() || HangUpHappened();
}

// Sleeps dwMs unless Ctrl-C or a request to end comes first; true when one came.
bool SleepUnlessInterrupted(DWORD dwMs, bool* pbCtrlC)
{
    for (DWORD dwSlept = 0; dwSlept < dwMs; dwSlept += INTERRUPT_CHECK_MS) {
        if (EndOfLoopAsked(pbCtrlC))
            return true;
        Sleep(INTERRUPT_CHECK_MS);
    }
    return EndOfLoopAsked(pbCtrlC);
}

class CProductionLoop {
public:
    CProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount,
                    const std::vector<SPortChoice>& given)
        : m_settings(settings), m_pTrace(pTrace), m_nCount(nCount), m_given(given)
    {
        m_settings.nOpenTries = OPEN_TRIES;
        m_settings.bLoop = true;
    }

    int Run()
    {
        SayWaiting(WAITING_TEXT);
        bool bInterrupted = false;
        bool bCtrlC = false;
        // A transfer abandoned, at the user's request or because the program was told to end,
        // ends the loop too, and so does a hang-up once the update that it met has ended: nobody
        // watches the next.
        while (!bInterrupted && GoesOn()) {
            // Between updates Ctrl-C ends the loop with its count.
            WatchInterrupt();
            DWORD dwWait = DISCOVERY_PERIOD_MS;
            const SPresent* pNext = Look(&dwWait);
            if (pNext)
                Update(*pNext);
            else
                bInterrupted = SleepUnlessInterrupted(dwWait, &bCtrlC);
        }
        EndProgramOnInterrupt(EXIT_FAILED);
        return Summarise(m_outcomes, bCtrlC);
    }

private:
    bool GoesOn() const
    {
        return !m_bAbandoned && !TerminationRequested() && !HangUpHappened() &&
               (m_nCount == 0 || m_nReached < m_nCount);
    }

    void SayWaiting(const char* pszText) const
    {
        if (m_settings.bJson)
            PrintJsonLine(JsonRunStatus(pszText));
        else if (!m_settings.bQuiet)
            std::printf("%s\n", pszText);
        std::fflush(stdout);
    }

    // The loop's last line, the summary of every instrument it took, and its exit status: EXIT_OK
    // when each was updated, however the loop ended. Ctrl-C, the way the loop is meant to end,
    // left its echo on the terminal's line: the summary begins a line of its own.
    int Summarise(const std::vector<SUpdateOutcome>& outcomes, bool bCtrlC) const
    {
        int nStatus = EXIT_OK;
        for (const SUpdateOutcome& outcome : outcomes) {
            if (outcome.outcome != Outcome::Updated)
                nStatus = EXIT_FAILED;
        }
        if (m_settings.bJson) {
            PrintJsonLine(JsonSummary(outcomes, nStatus));
            return nStatus;
        }
        if (bCtrlC && m_settings.bOutputIsTerminal)
            std::printf("\n");
        std::printf("%s\n", FormatLoopSummary(outcomes).c_str());
        std::fflush(stdout);
        return nStatus;
    }

    // A signal ended the program during the update of the instrument that outcomes hold: its
    // line, then the summary with it counted.
    int EndDuringUpdate(const std::vector<SUpdateOutcome>& outcomes) const
    {
        std::vector<SUpdateOutcome> all = m_outcomes;
        for (const SUpdateOutcome& outcome : outcomes) {
            if (!m_settings.bJson)
                std::printf("%s\n", FormatOutcomeLine(outcome).c_str());
            all.push_back(outcome);
        }
        return Summarise(all, false);
    }

    std::vector<SPresent> Present()
    {
        return m_given.empty() ? PresentInstruments(&m_strLastFailure) : PresentGivenPorts(m_given);
    }

    // The instrument to update now, nullptr for none; then *pdwWait is how long to wait before
    // the next look.
    const SPresent* Look(DWORD* pdwWait)
    {
        m_present = Present();
        Keep(&m_done, [this](const SInstrumentKey& key) { return IsPresent(m_present, key); });
        Keep(&m_seen, [this](const SSeen& seen) { return IsPresent(m_present, seen.key); });
        const DWORD dwNow = GetTickCount();
        for (const SPresent& each : m_present) {
            if (Contains(m_done, each.key))
                continue;
            DWORD dwPresentFor = dwNow - FirstSeen(each.key, dwNow);
            if (dwPresentFor >= SETTLE_MS)
                return &each;
            *pdwWait = std::min(*pdwWait, SETTLE_MS - dwPresentFor);
        }
        return nullptr;
    }

    DWORD FirstSeen(const SInstrumentKey& key, DWORD dwNow)
    {
        for (const SSeen& seen : m_seen) {
            if (seen.key == key)
                return seen.dwFirstSeen;
        }
        m_seen.push_back({key, dwNow});
        return dwNow;
    }

    void Update(const SPresent& next)
    {
        const SPresent instrument = next;
        if (m_settings.bJson)
            PrintJsonLine(JsonFound(instrument.key.strPort, instrument.key.strSerialNumber));
        else if (!m_settings.bQuiet)
            std::printf("ZR614 found on %s\n", ShownText(instrument.key.strPort).c_str());
        // During the update Ctrl-C is what it is for a single update; when it ends the program at
        // once, the loop's summary, with this instrument, is still its last line.
        // A port that would not open and is gone from the listing a moment later went with its
        // instrument, unplugged as it was opened (ENODEV, EIO or ENOTTY, by the moment): no update
        // was tried, so none is recorded nor counted, and once back and settled the instrument
        // is taken anew.
        SConsoleSettings settings = m_settings;
        settings.vanishedAtOpen = [this, &instrument] { return Vanished(instrument.key); };
        settings.endOfLoop = [this](const std::vector<SUpdateOutcome>& outcomes) { return EndDuringUpdate(outcomes); };
        auto updater = std::make_unique<CConsoleUpdater>(instrument.choice, settings, m_pTrace, false);
        updater->Run();
        const SUpdateOutcome outcome = updater->Outcome();
        if (outcome.bVanishedAtOpen) {
            Keep(&m_seen, [&instrument](const SSeen& seen) { return !(seen.key == instrument.key); });
            return;
        }
        m_bAbandoned = outcome.outcome == Outcome::Interrupted;
        // An instrument that nothing reached is not one of the --count.
        if (!outcome.bNothingSent)
            ++m_nReached;
        if (!m_settings.bJson)
            std::printf("%s\n", FormatOutcomeLine(outcome).c_str());
        std::fflush(stdout);
        m_outcomes.push_back(outcome);
        m_done.push_back(instrument.key);
        if (GoesOn())
            SayWaiting(WAITING_AGAIN_TEXT);
    }

    bool Vanished(const SInstrumentKey& key)
    {
        // The kernel of a busy machine may take more than one period to take an unplugged device
        // away: look a few times before the failure to open is taken for the port's own.
        for (int nLook = 0; nLook < VANISHING_LOOKS; ++nLook) {
            Sleep(DISCOVERY_PERIOD_MS);
            if (!IsPresent(Present(), key))
                return true;
        }
        return false;
    }

    template <typename Item, typename Predicate>
    static void Keep(std::vector<Item>* pItems, Predicate keep)
    {
        std::vector<Item> kept;
        for (const Item& item : *pItems) {
            if (keep(item))
                kept.push_back(item);
        }
        *pItems = kept;
    }

    static bool Contains(const std::vector<SInstrumentKey>& keys, const SInstrumentKey& key)
    {
        for (const SInstrumentKey& each : keys) {
            if (each == key)
                return true;
        }
        return false;
    }

    SConsoleSettings m_settings;
    CLineTrace* m_pTrace;
    int m_nCount;
    std::vector<SPortChoice> m_given;  // --port: the ports that the loop keeps to; empty for all
    std::string m_strLastFailure;
    std::vector<SPresent> m_present;
    // The instruments that have been updated, or have failed, and are still there.
    std::vector<SInstrumentKey> m_done;
    // The instruments present, each since it was first seen.
    std::vector<SSeen> m_seen;
    int m_nReached = 0;  // updates in which the instrument was reached
    bool m_bAbandoned = false;  // the last update's transfer was abandoned
    std::vector<SUpdateOutcome> m_outcomes;  // one for each instrument
};

}  // namespace

int RunProductionLoop(const SConsoleSettings& settings, CLineTrace* pTrace, int nCount,
                      const std::vector<SPortChoice>& given)
{
    return CProductionLoop(settings, pTrace, nCount, given).Run();
}
