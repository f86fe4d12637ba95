// main.cpp: pelmora-cli, the ZR614 firmware updater for the command line.
#include "command_line.h"
#include "console.h"
#include "console_updater.h"
#include "fleet_updater.h"
#include "port_list.h"
#include "port_naming.h"
#include "process_guard.h"
#include "production_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char* const PROGRAM_VERSION = PELMORA_PROGRAM_VERSION;

int ReportBadCommandLine(const std::string& strError)
{
    std::fprintf(stderr, "pelmora-cli: %s\n%s\n", strError.c_str(), USAGE_LINE);
    return EXIT_BAD_COMMAND_LINE;
}

int ReportNoInstrument(const CString& strFailure)
{
    if (!strFailure.IsEmpty())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
    std::printf("ZR614 USB communication port not found.\n"
                "Check USB connection to ZR614 and restart program.\n");
    return EXIT_FAILED;
}

// With --trace, opens the transcript in *pTrace and points *ppTrace at it; false when the file
// cannot be made.
bool OpenTrace(const std::string& strPath, CLineTrace* pTrace, CLineTrace** ppTrace)
{
    *ppTrace = nullptr;
    if (strPath.empty())
        return true;
    if (!pTrace->Open(strPath)) {
        std::fprintf(stderr, "pelmora-cli: cannot write the transcript %s: %s\n", strPath.c_str(),
                     std::strerror(errno));
        return false;
    }
    *ppTrace = pTrace;
    return true;
}

SConsoleSettings ConsoleSettings(const SCommandLine& line)
{
    SConsoleSettings settings;
    settings.answers = line.answers;
    settings.bQuiet = line.bQuiet;
    settings.bOutputIsTerminal = StandardOutputIsTerminal();
    return settings;
}

int UpdateSeveral(const SCommandLine& line)
{
    std::vector<SPortChoice> ports;
    if (line.bAll) {
        try {
            ports = ListInstrumentPorts();
        } catch (const CString& strFailure) {
            return ReportNoInstrument(strFailure);
        }
        if (ports.empty())
            return ReportNoInstrument(CString());
    }
    for (const std::string& strPort : line.ports) {
        SPortChoice port;
        std::string strError;
        if (!ParsePortArgument(strPort, &port, &strError))
            return ReportBadCommandLine(strError);
        ports.push_back(port);
    }
    return UpdateFleet(ports, ConsoleSettings(line), line.strTrace);
}

int WaitAndUpdate(const SCommandLine& line)
{
    CLineTrace trace;
    CLineTrace* pTrace = nullptr;
    if (!OpenTrace(line.strTrace, &trace, &pTrace))
        return EXIT_FAILED;
    return RunProductionLoop(ConsoleSettings(line), pTrace, line.nCount);
}

int Update(const SCommandLine& line)
{
    if (line.bWait)
        return WaitAndUpdate(line);
    if (line.bAll || line.ports.size() > 1)
        return UpdateSeveral(line);

    SPortChoice port;
    if (!line.ports.empty()) {
        std::string strError;
        if (!ParsePortArgument(line.ports.front(), &port, &strError))
            return ReportBadCommandLine(strError);
    } else {
        CString strFailure;
        if (!FindInstrumentPort(&port, &strFailure))
            return ReportNoInstrument(strFailure);
        if (!line.bQuiet)
            std::printf("ZR614 found on %s\n", static_cast<const char*>(ChoiceName(port)));
    }

    CLineTrace trace;
    CLineTrace* pTrace = nullptr;
    if (!OpenTrace(line.strTrace, &trace, &pTrace))
        return EXIT_FAILED;
    // The engine holds the half-megabyte image buffer: not for the stack.
    auto updater = std::make_unique<CConsoleUpdater>(port, ConsoleSettings(line), pTrace);
    return updater->Run();
}

}  // namespace

int main(int argc, char** argv)
{
    GuardProcess();
    // Until the transfer runs, Ctrl-C ends the program at once. Download blocks for seconds in
    // sleeps and reads of the engine that no window operation interrupts, so a flag could not be
    // acted on in time; ending the process closes the port, which releases it as ResetToIdle
    // would. Once the updates run, a watching thread takes Ctrl-C (RunUpdates).
    EndProgramOnInterrupt(EXIT_FAILED);

    SCommandLine line;
    std::string strError;
    if (!ParseCommandLine(argc - 1, argv + 1, &line, &strError))
        return ReportBadCommandLine(strError);

    switch (line.action) {
    case Action::Help:
        std::fputs(HELP_TEXT, stdout);
        return EXIT_OK;
    case Action::Version:
        std::printf("pelmora-cli %s\nfirmware %.2f, image SHA-256 %s\n", PROGRAM_VERSION, FIRMWARE_VERSION,
                    static_cast<const char*>(CarriedImageSha256()));
        return EXIT_OK;
    case Action::List:
        return ListPorts();
    case Action::Update:
        break;
    }
    return Update(line);
}
