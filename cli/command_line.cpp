// command_line.cpp: parsing of the options of pelmora-cli, and its help text.
#include "command_line.h"

#include <cstring>

const char* const USAGE_LINE =
    "Usage: pelmora-cli [--port PORT] [--yes | --no] [--quiet] [--list] [--version] [--help]";

const char* const HELP_TEXT =
    "Usage: pelmora-cli [--port PORT] [--yes | --no] [--quiet] [--list] [--version] [--help]\n"
    "\n"
    "Installs the firmware that it carries into a ZR614 strain-gauge readout through the\n"
    "instrument's USB serial port.\n"
    "\n"
    "  --port PORT  the instrument's port: a device path such as /dev/ttyACM0; on Windows a\n"
    "               number n for COMn, or a device name. Without it, the port whose name\n"
    "               shows a ZR614 (see --list).\n"
    "  --yes        answer Yes to every question: a downgrade of the instrument, and\n"
    "               abandoning a running transfer after Ctrl-C\n"
    "  --no         answer No to every question\n"
    "  --quiet      print only the messages and questions: no status lines, no progress\n"
    "  --list       list the serial ports, the ZR614's marked with *\n"
    "  --version    print the version of this program and of the firmware it carries\n"
    "  --help       print this text\n"
    "\n"
    "Without --yes or --no a question is asked on the terminal (answer y or n), and answered No\n"
    "when standard input is not a terminal. The transfer goes on while the question is open.\n"
    "\n"
    "On a terminal a progress line shows the transfer; elsewhere only the status lines and\n"
    "the messages are printed.\n"
    "\n"
    "Ctrl-C during the transfer asks whether to abandon it (a second Ctrl-C answers Yes); at any\n"
    "other time it releases the port and ends the program at once.\n"
    "\n"
    "Exit status: 0 when the firmware was updated, 1 when the update failed, was declined or\n"
    "was interrupted, 2 for a bad command line.\n"
    "\n"
    "PELMORA_SYSFS_ROOT (not on Windows): read the port inventory from this directory instead\n"
    "of /sys (for tests).\n";

namespace {

const char PORT_OPTION[] = "--port";

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, SCommandLine* pLine, std::string* pstrError)
{
    SCommandLine line;
    bool bHelp = false;
    bool bVersion = false;
    bool bList = false;
    bool bYes = false;
    bool bNo = false;

    for (int i = 0; i < argc; ++i) {
        const char* pszArg = argv[i];
        const char* pszPort = nullptr;
        if (std::strcmp(pszArg, PORT_OPTION) == 0) {
            if (i + 1 >= argc) {
                *pstrError = "--port needs a port";
                return false;
            }
            pszPort = argv[++i];
        } else if (std::strncmp(pszArg, PORT_OPTION, sizeof PORT_OPTION - 1) == 0 &&
                   pszArg[sizeof PORT_OPTION - 1] == '=') {
            pszPort = pszArg + sizeof PORT_OPTION;
        } else if (std::strcmp(pszArg, "--yes") == 0) {
            bYes = true;
        } else if (std::strcmp(pszArg, "--no") == 0) {
            bNo = true;
        } else if (std::strcmp(pszArg, "--quiet") == 0) {
            line.bQuiet = true;
        } else if (std::strcmp(pszArg, "--list") == 0) {
            bList = true;
        } else if (std::strcmp(pszArg, "--version") == 0) {
            bVersion = true;
        } else if (std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0) {
            bHelp = true;
        } else {
            *pstrError = std::string(pszArg[0] == '-' ? "unknown option " : "unexpected argument ") + pszArg;
            return false;
        }

        if (pszPort) {
            if (line.bPortGiven) {
                *pstrError = "--port given more than once";
                return false;
            }
            if (*pszPort == '\0') {
                *pstrError = "--port needs a port";
                return false;
            }
            line.bPortGiven = true;
            line.strPort = pszPort;
        }
    }

    if (bYes && bNo) {
        *pstrError = "--yes and --no exclude each other";
        return false;
    }
    line.answers = bYes ? Answers::Yes : bNo ? Answers::No : Answers::Ask;
    if (bHelp)
        line.action = Action::Help;
    else if (bVersion)
        line.action = Action::Version;
    else if (bList)
        line.action = Action::List;
    *pLine = line;
    return true;
}
