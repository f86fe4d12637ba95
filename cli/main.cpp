// main.cpp: pelmora-cli, the ZR614 firmware updater for the command line.
#include "command_line.h"
#include "console.h"
#include "console_updater.h"
#include "port_list.h"
#include "port_naming.h"

#include <cstdio>
#include <memory>

namespace {

const char* const PROGRAM_VERSION = PELMORA_PROGRAM_VERSION;

int ReportBadCommandLine(const std::string& strError)
{
    std::fprintf(stderr, "pelmora-cli: %s\n%s\n", strError.c_str(), USAGE_LINE);
    return EXIT_BAD_COMMAND_LINE;
}

int Update(const SCommandLine& line)
{
    SPortChoice port;
    if (line.bPortGiven) {
        std::string strError;
        if (!ParsePortArgument(line.strPort, &port, &strError))
            return ReportBadCommandLine(strError);
    } else {
        CString strFailure;
        if (!FindInstrumentPort(&port, &strFailure)) {
            if (!strFailure.IsEmpty())
                std::fprintf(stderr, "%s\n", static_cast<const char*>(strFailure));
            std::printf("ZR614 USB communication port not found.\n"
                        "Check USB connection to ZR614 and restart program.\n");
            return EXIT_FAILED;
        }
        if (!line.bQuiet) {
            CString strName = port.strName;
            if (strName.IsEmpty())
                strName.Format("COM%d", static_cast<int>(port.dwNumber));
            std::printf("ZR614 found on %s\n", static_cast<const char*>(strName));
        }
    }

    SConsoleSettings settings;
    settings.answers = line.answers;
    settings.bQuiet = line.bQuiet;
    settings.bInputIsTerminal = StandardInputIsTerminal();
    settings.bOutputIsTerminal = StandardOutputIsTerminal();
    // The engine holds the half-megabyte image buffer: not for the stack.
    auto updater = std::make_unique<CConsoleUpdater>(port, settings);
    return updater->Run();
}

}  // namespace

int main(int argc, char** argv)
{
    // Until the transfer runs, Ctrl-C ends the program at once. Download blocks for seconds in
    // sleeps and reads of the engine that no window operation interrupts, so a flag could not be
    // acted on in time; ending the process closes the port, which releases it as ResetToIdle
    // would. Once the transfer runs, Ctrl-C becomes the close request (CConsoleUpdater::Run).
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
        std::printf("pelmora-cli %s\nZR614 firmware %.2f\n", PROGRAM_VERSION, FIRMWARE_VERSION);
        return EXIT_OK;
    case Action::List:
        return ListPorts();
    case Action::Update:
        break;
    }
    return Update(line);
}
