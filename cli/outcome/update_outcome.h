// update_outcome.h: how the update of one instrument ended, and the summary of several.
#ifndef PELMORA_UPDATE_OUTCOME_H
#define PELMORA_UPDATE_OUTCOME_H

#include <string>
#include <vector>

// Interrupted: by Ctrl-C or a request to end, before the transfer or by abandoning it. Sent: the
// whole image went out and was accepted, and the program ended as --confirm waited for the version.
enum class Outcome { Updated, Failed, Declined, Interrupted, Sent };

// With --confirm, what the instrument reported after the update; Interrupted: the program ended
// during the wait.
enum class Confirmation { NotAsked, Confirmed, OtherVersion, NoVersion, NoAnswer, Interrupted };

// What the engine learnt of the instrument and sent to it, as --log records it.
struct SInstrumentFacts {
    std::string strWakeUpReply;  // as it came, before upper-casing; empty when none came
    bool bBootloaderBranch = false;
    bool bRestartSent = false;  // the restart command went out
    bool bVersionKnown = false;
    std::string strVersion;  // as the instrument sent it ("3.00"), when known
    long nBytesSent = 0;
    long nFramesSent = 0;
    long nRetries = 0;  // refusals over the whole update
    Confirmation confirmation = Confirmation::NotAsked;
    std::string strConfirmedVersion;  // as the instrument sent it, for Confirmed and OtherVersion
};

struct SUpdateOutcome {
    std::string strPort;
    Outcome outcome = Outcome::Failed;
    std::string strMessage;  // the last message of the update, on one line
    unsigned long ulMs = 0;  // from the start of the update to its end
    std::string strMessageText = std::string();  // the last message box's text verbatim, its lines joined by "\r\n"
    bool bNothingSent = false;  // the update ended before a byte went to the instrument
    unsigned long ulOpenError = 0;  // the system's error (GetLastError) when the port did not open, else 0
    // The port went with its instrument as it was opened (--wait): no attempt, so no record and no result.
    bool bVanishedAtOpen = false;
    SInstrumentFacts facts = SInstrumentFacts();
    // A failed update that left the instrument waiting in its bootloader, whether its port went
    // away meanwhile (unplugged), and what to do next; empty when it runs as before.
    bool bLeftInBootloader = false;
    bool bUnplugged = false;
    std::string strNextStep = std::string();
};

// The lines of a message, which joins them with "\r\n".
std::vector<std::string> MessageLines(const std::string& strText);

// A message's lines joined by "\r\n", as one line with " " between them.
std::string OnOneLine(const std::string& strText);

// What the summary says of an update declined at the downgrade question strQuestion: its first
// line, which names the instrument's version, that the instrument still runs that firmware
// (facts, as learnt before the question), and, when there was no terminal to ask on
// (bNoTerminal), the option that takes the downgrade.
std::string DeclinedText(const std::string& strQuestion, const SInstrumentFacts& facts, bool bNoTerminal);

// What the last line says of the confirmation, ("ZR614 now reports version 3.01"), with
// dFirmware the carried version; empty when none was asked for.
std::string ConfirmationText(const SInstrumentFacts& facts, double dFirmware);

// What the last line says after a failure that left the instrument in its bootloader: that it
// waits there, unplugged during the update when bUnplugged, and how to finish its update: a new
// run, or with --wait (bLoop) the loop, which takes it again once it is plugged in again.
std::string NextStepText(bool bUnplugged, bool bLoop);

// "updated", "failed", "declined", "interrupted", "sent".
const char* OutcomeName(Outcome outcome);

// "PORT: updated in 7.1 s: MESSAGE", the line that --wait prints for each instrument.
std::string FormatOutcomeLine(const SUpdateOutcome& outcome);

// "2 updated, 1 failed", and the ports of the instruments left in their bootloaders
// ("; waiting in its bootloader: /dev/ttyACM0"), the line that ends --wait.
std::string FormatLoopSummary(const std::vector<SUpdateOutcome>& outcomes);

// The table of several updates: a header, then one line per port with its result, its time and
// its message, in columns.
std::string FormatSummaryTable(const std::vector<SUpdateOutcome>& outcomes);

// EXIT_OK when every update of outcomes installed the firmware, else EXIT_FAILED.
int ExitStatusOf(const std::vector<SUpdateOutcome>& outcomes);

#endif
