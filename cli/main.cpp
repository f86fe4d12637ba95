// main.cpp: pelmora-cli, the ZR614 firmware updater for the command line.
#include "command_line.h"
#include "console.h"
#include "console_updater.h"
#include "fleet_updater.h"
#include "json_view.h"
#include "port_list.h"
#include "port_naming.h"
#include "process_guard.h"
#include "production_loop.h"
#include "shown_text.h"
#include "trace_files.h"
#include "update_logger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Parses the command line into one action and turns its outcome into the exit status: help or
// version text, a port listing, or a firmware update. An update opens the log first, then goes one
// of three ways: the --wait loop, a fleet of several ports, or a single port, named by the user or
// found by its friendly name. The log, its logger and the traces opened here are locals that the
// updaters borrow by pointer, so they must outlive the run that uses them.
const char* const PROGRAM_VERSION = PELMORA_PROGRAM_VERSION;
const char* const NO_INSTRUMENT_TEXT =
    "ZR614 USB communication port not found.\r\nCheck USB connection to ZR614 and restart program.";

int ReportBadCommandLine(const std::string& strError)
{
    std::fprintf(stderr, "pelmora-cli: %s\n%s\n", strError.c_str(), USAGE_LINE);
    return EXIT_BAD_COMMAND_LINE;
}

// An empty strFailure means the enumeration worked but showed no instrument; otherwise its message
// goes to standard error first. With JSON, standard output then gets only JSON lines: the message,
// and a summary with no ports and the same status that is returned.
int ReportNoInstrument(const CString& strFailure, bool bJson)
{
    if (!strFailure.IsEmpty())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
    if (bJson) {
        PrintJsonLine(JsonRunMessage(NO_INSTRUMENT_TEXT));
        PrintJsonLine(JsonSummary({}, EXIT_FAILED));
        return EXIT_FAILED;
    }
    for (const std::string& strLine : MessageLines(NO_INSTRUMENT_TEXT))
        std::printf("%s\n", strLine.c_str());
    return EXIT_FAILED;
}

// --log: the file is opened before any port is looked at; false when it cannot be.
bool OpenLog(const std::string& strPath, CUpdateLog* pLog)
{
    std::string strError;
    // Without --log the path is empty and this succeeds with the log left unopened; Update then
    // hands on a null logger.
    if (strPath.empty() || pLog->Open(strPath, &strError))
        return true;
    std::fprintf(stderr, "pelmora-cli: cannot open the log %s: %s\n", strPath.c_str(), strError.c_str());
    return false;
}

SConsoleSettings ConsoleSettings(const SCommandLine& line, CUpdateLogger* pLogger)
{
    SConsoleSettings settings;
    settings.answers = line.answers;
    settings.confirm = line.confirm;
    settings.bQuiet = line.bQuiet;
    settings.bJson = line.bJson;
    settings.pLogger = pLogger;
    settings.bOutputIsTerminal = StandardOutputIsTerminal();
    return settings;
}

// The one transcript of a run on one port, or of --wait (strPort empty); false when it cannot be
// written, before any port is opened.
bool OpenOneTrace(const SCommandLine& line, const STraceHeader& header, const std::string& strPort,
                  std::vector<std::unique_ptr<CLineTrace>>* pTraces)
{
    // Without --trace the vector stays empty, which OnlyTrace turns into a null trace.
    if (line.strTrace.empty())
        return true;
    // An empty strPort becomes an empty list, not a list holding one empty name.
    return OpenTraces(line.strTrace, strPort.empty() ? std::vector<std::string>() : std::vector<std::string>{strPort},
                      line.strLog, header, pTraces);
}

CLineTrace* OnlyTrace(const std::vector<std::unique_ptr<CLineTrace>>& traces)
{
    return traces.empty() ? nullptr : traces.front().get();
}

// The ports that --port names, as the run opens them, or the reason on standard error (exit
// status 2) in *pnStatus: a name that is no port, or two names of one device, which the run would
// otherwise open as two instruments and refuse the second as held by another program.
bool GivenPorts(const SCommandLine& line, std::vector<SPortChoice>* pPorts, int* pnStatus)
{
    for (const std::string& strPort : line.ports) {
        SPortChoice port;
        std::string strError;
        if (!ParsePortArgument(strPort, &port, &strError)) {
            *pnStatus = ReportBadCommandLine(strError);
            return false;
        }
        pPorts->push_back(port);
    }
    size_t nFirst = 0;
    size_t nSecond = 0;
    if (!FindPortGivenTwice(*pPorts, &nFirst, &nSecond))
        return true;
    std::fprintf(stderr, "pelmora-cli: --port %s and --port %s name one port; give each port once\n",
                 line.ports[nFirst].c_str(), line.ports[nSecond].c_str());
    *pnStatus = EXIT_BAD_COMMAND_LINE;
    return false;
}

std::vector<std::string> NamesOf(const std::vector<SPortChoice>& ports)
{
    std::vector<std::string> names;
    for (const SPortChoice& port : ports)
        names.push_back(static_cast<const char*>(ChoiceName(port)));
    return names;
}

int UpdateSeveral(const SCommandLine& line, std::vector<SPortChoice> ports, const SConsoleSettings& settings,
                  const STraceHeader& header)
{
    if (line.bAll) {
        try {
            ports = ListInstrumentPorts();
        } catch (const CString& strFailure) {
            return ReportNoInstrument(strFailure, line.bJson);
        }
        if (ports.empty())
            return ReportNoInstrument(CString(), line.bJson);
    }
    return UpdateFleet(ports, settings, line.strTrace, header);
}

int WaitAndUpdate(const SCommandLine& line, const std::vector<SPortChoice>& given, const SConsoleSettings& settings,
                  const STraceHeader& header)
{
    std::vector<std::unique_ptr<CLineTrace>> traces;
    if (!OpenOneTrace(line, header, std::string(), &traces))
        return EXIT_BAD_COMMAND_LINE;
    int nStatus = RunProductionLoop(settings, OnlyTrace(traces), line.nCount, given);
    WarnOfIncompleteTraces(traces);
    return nStatus;
}

int Update(const SCommandLine& line, const STraceHeader& header)
{
    std::vector<SPortChoice> ports;
    int nRefused = EXIT_BAD_COMMAND_LINE;
    if (!GivenPorts(line, &ports, &nRefused))
        return nRefused;
    CUpdateLog log;
    // Against the names that the ports open under: on Windows "--port 7" opens COM7.
    if (LogReachesAPort(line.strLog, NamesOf(ports)) || !OpenLog(line.strLog, &log))
        return EXIT_BAD_COMMAND_LINE;
    CUpdateLogger logger(log, line.strLog, PROGRAM_VERSION);
    const SConsoleSettings settings = ConsoleSettings(line, line.strLog.empty() ? nullptr : &logger);
    if (line.bWait)
        return WaitAndUpdate(line, ports, settings, header);
    if (line.bAll || line.ports.size() > 1)
        return UpdateSeveral(line, ports, settings, header);

    SPortChoice port;
    if (!ports.empty()) {
        port = ports.front();
    } else {
        CString strFailure;
        if (!FindInstrumentPort(&port, &strFailure))
            return ReportNoInstrument(strFailure, line.bJson);
        if (line.bJson)
            PrintJsonLine(JsonFound(static_cast<const char*>(ChoiceName(port))));
        else if (!line.bQuiet)
            std::printf("ZR614 found on %s\n", ShownText(static_cast<const char*>(ChoiceName(port))).c_str());
    }

    std::vector<std::unique_ptr<CLineTrace>> traces;
    if (!OpenOneTrace(line, header, static_cast<const char*>(ChoiceName(port)), &traces))
        return EXIT_BAD_COMMAND_LINE;
    CConsoleUpdater updater(port, settings, OnlyTrace(traces));
    int nStatus = updater.Run();
    WarnOfIncompleteTraces(traces);
    return nStatus;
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
    // The program's own name in argv[0] is skipped here, while RunTraceHeader below gets the whole
    // argv.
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
        return line.bJson ? ListPortsAsJson() : ListPorts();
    case Action::Update:
        break;
    }
    return Update(line, RunTraceHeader(argc, argv));
}
