// simulator_run.cpp: starting zr614-sim for a test and reading what it reports.
#include "simulator_run.h"

#include <regex>

// Runs the simulator as a child process and turns its captured lines into values a test can
// compare. StartSimulator comes first, since the device it yields is what the updater gets as
// --port. The parsers work on lines already collected and skip those that don't match.
const char* const SIMULATOR = ZR614_SIM_PATH;
const char* const UPDATER = PELMORA_CLI_PATH;

namespace {

// The simulator ends its run by itself when the updater is gone; this only bounds a stuck one.
const char* const SIMULATOR_RUN_LIMIT_MS = "120000";

}  // namespace

bool StartSimulator(ChildProcess* pSimulator, const std::vector<std::string>& options, std::string* pDevice,
                    std::string* pError)
{
    std::vector<std::string> args = {SIMULATOR, "--timeout", SIMULATOR_RUN_LIMIT_MS};
    args.insert(args.end(), options.begin(), options.end());
    if (!pSimulator->Start(args, pError))
        return false;
    TimedLine device;
    // The whole matching line becomes the device path, so it must hold nothing else.
    if (!pSimulator->WaitForLine("/", SIMULATOR_START_LIMIT, &device)) {
        *pError = "the simulator named no device";
        return false;
    }
    *pDevice = device.text;
    return true;
}

bool ParseReport(const std::vector<TimedLine>& lines, int* pFrames, std::string* pImage)
{
    static const std::regex REPORT("received [0-9]+ bytes in ([0-9]+) frames; image ([a-z]+)");
    for (const TimedLine& line : lines) {
        std::smatch match;
        // "received 900 bytes in 307 frames; image intact" gives 307 and "intact", whatever text
        // precedes it.
        if (std::regex_search(line.text, match, REPORT)) {
            *pFrames = std::stoi(match[1]);
            *pImage = match[2];
            return true;
        }
    }
    // Both outputs stay untouched here, so a caller's preset -1 shows that no report came.
    return false;
}

std::vector<std::string> SimulatorEvents(const std::vector<TimedLine>& lines)
{
    static const std::regex EVENT("^zr614-sim: [0-9]+ ms: (.*)$");
    std::vector<std::string> events;
    for (const TimedLine& line : lines) {
        std::smatch match;
        // "zr614-sim: 120 ms: frame 1 accepted" yields "frame 1 accepted".
        if (std::regex_match(line.text, match, EVENT))
            events.push_back(match[1]);
    }
    return events;
}

std::string Joined(const std::vector<TimedLine>& lines)
{
    std::string strText;
    for (const TimedLine& line : lines)
        strText += line.text + "\n";
    return strText;
}
