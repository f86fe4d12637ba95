// command_line.h: the options of pelmora-cli and their parsing.
#ifndef PELMORA_COMMAND_LINE_H
#define PELMORA_COMMAND_LINE_H

#include <string>
#include <vector>

// The exit status of the program.
const int EXIT_OK = 0;  // the firmware was updated, or what was asked for was printed
const int EXIT_FAILED = 1;  // the update failed, was declined or was interrupted
const int EXIT_BAD_COMMAND_LINE = 2;

enum class Action { Update, List, Version, Help };

// --confirm: whether the instrument is asked for its version after an update, and whether an
// update whose version it does not confirm fails.
enum class Confirm { Off, Reported, Required };

// How the questions of the updater (a downgrade, abandoning a running transfer) are answered.
enum class Answers { Ask, Yes, No };

struct SCommandLine {
    Action action = Action::Update;
    std::vector<std::string> ports;  // --port, once per instrument to update; with --wait, the ports the loop keeps to
    bool bAll = false;  // every instrument that port discovery finds
    bool bWait = false;  // the production loop: wait for an instrument, update it, again
    int nCount = 0;  // with --wait, the number of instruments; 0 until Ctrl-C
    std::string strTrace;  // the transcript file; empty for none
    std::string strLog;  // the file of --log, a JSON line per update attempt; empty for none
    bool bJson = false;  // events as JSON lines on standard output
    Answers answers = Answers::Ask;
    Confirm confirm = Confirm::Off;
    bool bQuiet = false;
};

// Fills *pLine from the arguments after the program name. On a bad command line returns false
// with the reason in *pstrError. --help, then --version, then --list win over the update.
bool ParseCommandLine(int argc, const char* const* argv, SCommandLine* pLine, std::string* pstrError);

// The synopsis, and what --help prints: help_text.cpp, which the build writes from
// docs/cli-reference.md.
extern const char* const USAGE_LINE;
extern const char* const HELP_TEXT;

#endif
