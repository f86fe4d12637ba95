// command_line.cpp: parsing of the options of pelmora-cli, and its help text.
#include "command_line.h"

#include <cstring>

// Turns the arguments of pelmora-cli into one SCommandLine, or into one line of text that says why
// they are refused, and holds the two texts that explain the options. ParseCommandLine walks the
// arguments once; for each it first asks ReadValuedOption whether it is an option with a value,
// and compares the rest with the plain switches. The first error ends the parse with false and its
// reason in *pstrError. Rules that concern several options are checked after the walk, so the
// order in which the options are typed does not matter to them.
const char* const USAGE_LINE =
    "Usage: pelmora-cli [--port PORT ... | --all | --wait [--count N]] [--trace FILE] [--log FILE]\n"
    "                   [--yes | --no] [--confirm[=required]] [--quiet] [--json] [--list] [--version]\n"
    "                   [--help]";

// The first three lines repeat USAGE_LINE, so a new or changed option has to be entered in both
// texts. Unlike USAGE_LINE, this text ends with a line break of its own.
const char* const HELP_TEXT =
    "Usage: pelmora-cli [--port PORT ... | --all | --wait [--count N]] [--trace FILE] [--log FILE]\n"
    "                   [--yes | --no] [--confirm[=required]] [--quiet] [--json] [--list] [--version]\n"
    "                   [--help]\n"
    "\n"
    "Installs the firmware that it carries into a ZR614 strain-gauge readout through the\n"
    "instrument's USB serial port.\n"
    "\n"
    "  --port PORT  the instrument's port: a device path such as /dev/ttyACM0; on Windows a\n"
    "               number n or COMn for COMn, or a device name. Without it, the port whose\n"
    "               name shows a ZR614 (see --list). Given several times, the instruments on\n"
    "               those ports are updated at once, each on its own. On macOS always give it:\n"
    "               port discovery (--list, --all, --wait) works on Linux and Windows only.\n"
    "  --all        update every ZR614 that is found, all at once\n"
    "  --wait       wait for a ZR614 to be plugged in, update it, wait until it is unplugged,\n"
    "               and again, until Ctrl-C\n"
    "  --count N    with --wait: stop after N instruments\n"
    "  --trace FILE write every byte on the line, the status texts and the messages to FILE;\n"
    "               with several ports one file each, the port's name before the extension;\n"
    "               refused when a file is the log, a port or a serial port of this machine\n"
    "  --yes        answer Yes to every question: a downgrade of the instrument, and\n"
    "               abandoning a running transfer after Ctrl-C\n"
    "  --no         answer No to every question\n"
    "  --log FILE   append one line of JSON to FILE for every update attempt: the time, the\n"
    "               host, this program and its firmware, the port and its USB device, the\n"
    "               instrument's reply and version, the result and its message, what was sent\n"
    "  --confirm    after an update, wait up to about 10 s for the instrument's application to\n"
    "               answer the wake-up, and say on the last line which version it reports (in\n"
    "               --log and --json: confirmed_version); no answer or another version is said\n"
    "               plainly, and the update still counts as done\n"
    "  --confirm=required\n"
    "               the same, but an update whose version is not confirmed fails\n"
    "  --quiet      print only the messages and questions: no status lines, no progress\n"
    "  --json       print one JSON object per line for every event (status, progress,\n"
    "               message, question, answer, result) and a summary, instead of the lines;\n"
    "               with --list, the ports as JSON\n"
    "  --list       list the serial ports, the ZR614's marked with *\n"
    "  --version    print the version of this program and of the firmware it carries\n"
    "  --help       print this text\n"
    "\n"
    "Without --yes or --no a question is asked on the terminal (answer y or n), never into a\n"
    "redirected output, and answered No when there is no terminal to ask on. The transfer goes\n"
    "on while the question is open; once every transfer has ended the question goes away.\n"
    "\n"
    "On a terminal a progress line shows the transfer, one per port; elsewhere only the status\n"
    "lines and the messages are printed, with several ports each after its port's name. Several\n"
    "ports end with a table of their results.\n"
    "\n"
    "Ctrl-C during a transfer asks whether to abandon it, once for all running transfers (a\n"
    "second Ctrl-C answers Yes); SIGTERM, and on Windows closing the console, logging off or\n"
    "shutting down, abandon them without asking. At any other time either ends the program at\n"
    "once with the results so far. A lost terminal or a closed output stops no transfer.\n"
    "\n"
    "Exit status: 0 when the firmware was updated (on every port, or every instrument of\n"
    "--wait), 1 when an update failed, was declined or was interrupted, 2 for a bad command\n"
    "line or a transcript that cannot be written or would overwrite the log or a port.\n"
    "\n"
    "PELMORA_SYSFS_ROOT (not on Windows): read the port inventory from this directory instead\n"
    "of /sys (for tests).\n"
    "PELMORA_LOCK_DIR (not on Windows): keep the ports' UUCP lock files in this directory\n"
    "instead of /run/lock and /var/lock (for tests).\n";

namespace {

// The options that take a value, as "--name VALUE" or "--name=VALUE".
enum class Valued { None, Port, Count, Trace, Log };

// An option entered here also needs a case in the switch of ParseCommandLine and, unless its value
// is a file, its own wording in the error text of ReadValuedOption.
const struct {
    const char* pszName;
    Valued option;
} VALUED_OPTIONS[] = {
    {"--port", Valued::Port},
    {"--count", Valued::Count},
    {"--trace", Valued::Trace},
    {"--log", Valued::Log},
};

// The valued option that argv[*pi] names, with its value in *ppszValue; Valued::None for another
// argument. False when the value is missing.
bool ReadValuedOption(int argc, const char* const* argv, int* pi, Valued* pOption, const char** ppszValue,
                      std::string* pstrError)
{
    // Kept before *pi can move on, so that the whole loop tests the option itself and not its
    // value.
    const char* pszArg = argv[*pi];
    *pOption = Valued::None;
    for (const auto& valued : VALUED_OPTIONS) {
        size_t nLength = std::strlen(valued.pszName);
        if (std::strncmp(pszArg, valued.pszName, nLength) != 0)
            continue;
        // A match of the first nLength characters is not enough; the character after them decides.
        // In "--port=COM3" nLength is 6, the character at index 6 is '=' and the value starts at
        // index 7. When the name ends there instead, the next argument is the value, whatever it
        // looks like, and *pi moves onto it so that the caller's loop steps over it.
        if (pszArg[nLength] == '=') {
            *ppszValue = pszArg + nLength + 1;
        } else if (pszArg[nLength] == '\0' && *pi + 1 < argc) {
            *ppszValue = argv[++*pi];
        } else if (pszArg[nLength] == '\0') {
            *ppszValue = "";
        } else {
            // A longer word that only begins like the option, such as "--ports", is no match. It
            // leaves the loop as Valued::None, and the caller refuses it as an unknown option.
            continue;
        }
        *pOption = valued.option;
        // Catches all three forms of a missing value: "--port=", an empty next argument, and the
        // option as the last argument, which was given "" above. Callers can therefore rely on a
        // value that is not empty.
        if (**ppszValue == '\0') {
            *pstrError = std::string(valued.pszName) + (valued.option == Valued::Port   ? " needs a port"
                                                        : valued.option == Valued::Count ? " needs a number"
                                                                                         : " needs a file");
            return false;
        }
        return true;
    }
    // Not an error at this point: *ppszValue is left untouched, and the caller goes on to the
    // plain switches.
    return true;
}

// A whole number from 1 to 1,000,000, in decimal digits only.
bool ParseCount(const char* pszValue, int* pnCount)
{
    const int MOST = 1000000;
    long nValue = 0;
    for (const char* p = pszValue; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        nValue = nValue * 10 + (*p - '0');
        // Tested after every digit, not once at the end, so that a long row of digits cannot
        // overflow: nValue is at most 1,000,000 before the next step, which gives 10,000,009 at
        // most. "1000001" passes through 100000 and fails on its last digit.
        if (nValue > MOST)
            return false;
    }
    *pnCount = static_cast<int>(nValue);
    // Refuses 0, and also an empty string, for which the loop never runs. *pnCount has been
    // written by then, so it counts only when the result is true.
    return nValue > 0;
}

// The result is always false, so that a caller can set the reason and leave in one return
// statement.
bool Refuse(const std::string& strReason, std::string* pstrError)
{
    *pstrError = strReason;
    return false;
}

}  // namespace

// Index 0 is parsed like the others, so argv must start after the program's name.
bool ParseCommandLine(int argc, const char* const* argv, SCommandLine* pLine, std::string* pstrError)
{
    // Filled here and copied to *pLine only at the end: after a refusal the caller's structure is
    // unchanged.
    SCommandLine line;
    bool bHelp = false;
    bool bVersion = false;
    bool bList = false;
    bool bYes = false;
    bool bNo = false;
    // Remembers that the option was typed, independently of the number in nCount, for the check
    // against --wait below.
    bool bCountGiven = false;

    for (int i = 0; i < argc; ++i) {
        const char* pszArg = argv[i];
        Valued option;
        const char* pszValue = nullptr;
        if (!ReadValuedOption(argc, argv, &i, &option, &pszValue, pstrError))
            return false;
        // In the cases below, continue goes on with the next argument of the outer loop; only
        // Valued::None breaks out of the switch and reaches the comparisons with the plain
        // switches.
        switch (option) {
        case Valued::Port:
            // Ports are compared exactly as typed and kept in the order given.
            for (const std::string& strPort : line.ports) {
                if (strPort == pszValue)
                    return Refuse(std::string("--port ") + pszValue + " given more than once", pstrError);
            }
            line.ports.push_back(pszValue);
            continue;
        case Valued::Count:
            if (!ParseCount(pszValue, &line.nCount))
                return Refuse(std::string("--count needs a whole number from 1 up, not ") + pszValue, pstrError);
            bCountGiven = true;
            continue;
        case Valued::Trace:
            // An empty string can stand for "not given yet" because ReadValuedOption lets no empty
            // value through.
            if (!line.strTrace.empty())
                return Refuse("--trace given more than once", pstrError);
            line.strTrace = pszValue;
            continue;
        case Valued::Log:
            if (!line.strLog.empty())
                return Refuse("--log given more than once", pstrError);
            line.strLog = pszValue;
            continue;
        case Valued::None:
            break;
        }
        if (std::strcmp(pszArg, "--yes") == 0) {
            bYes = true;
        } else if (std::strcmp(pszArg, "--no") == 0) {
            bNo = true;
        } else if (std::strcmp(pszArg, "--quiet") == 0) {
            line.bQuiet = true;
        } else if (std::strcmp(pszArg, "--json") == 0) {
            line.bJson = true;
        } else if (std::strcmp(pszArg, "--confirm") == 0) {
            line.confirm = Confirm::Reported;
        } else if (std::strcmp(pszArg, "--confirm=required") == 0) {
            line.confirm = Confirm::Required;
        } else if (std::strncmp(pszArg, "--confirm=", 10) == 0) {
            // Must stay behind the exact test for "--confirm=required", which begins with the same
            // 10 characters and would be refused here. For "--confirm=no" the message quotes "no".
            return Refuse(std::string("--confirm takes =required or nothing, not ") + (pszArg + 10), pstrError);
        } else if (std::strcmp(pszArg, "--all") == 0) {
            line.bAll = true;
        } else if (std::strcmp(pszArg, "--wait") == 0) {
            line.bWait = true;
        } else if (std::strcmp(pszArg, "--list") == 0) {
            bList = true;
        } else if (std::strcmp(pszArg, "--version") == 0) {
            bVersion = true;
        } else if (std::strcmp(pszArg, "--help") == 0 || std::strcmp(pszArg, "-h") == 0) {
            bHelp = true;
        } else {
            return Refuse(std::string(pszArg[0] == '-' ? "unknown option " : "unexpected argument ") + pszArg,
                          pstrError);
        }
    }

    if (bYes && bNo)
        return Refuse("--yes and --no exclude each other", pstrError);
    // This check comes before the one for --wait, so --all, --port and --wait together are
    // reported as a conflict of the first two.
    if (line.bAll && !line.ports.empty())
        return Refuse("--all and --port exclude each other", pstrError);
    if (line.bWait && (line.bAll || !line.ports.empty()))
        return Refuse("--wait finds its instruments itself: no --port or --all with it", pstrError);
    if (bCountGiven && !line.bWait)
        return Refuse("--count goes with --wait", pstrError);
    line.answers = bYes ? Answers::Yes : bNo ? Answers::No : Answers::Ask;
    // With several of these given, --help wins over --version, and --version over --list. They do
    // not excuse an error elsewhere: "--help --yes --no" has already been refused above. With none
    // of them, action keeps its initial value.
    if (bHelp)
        line.action = Action::Help;
    else if (bVersion)
        line.action = Action::Version;
    else if (bList)
        line.action = Action::List;
    *pLine = line;
    return true;
}
