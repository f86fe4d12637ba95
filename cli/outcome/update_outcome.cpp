// update_outcome.cpp: the summary lines and the summary table of updates.
#include "update_outcome.h"

#include "command_line.h"

#include "shown_text.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string FormatSeconds(unsigned long ulMs)
{
    char szTime[32];
    std::snprintf(szTime, sizeof szTime, "%lu.%lu s", ulMs / 1000, ulMs % 1000 / 100);
    return szTime;
}

std::string Version(double dVersion)
{
    char szVersion[32];
    std::snprintf(szVersion, sizeof szVersion, "%.2f", dVersion);
    return szVersion;
}

std::string Padded(std::string strText, size_t nWidth)
{
    strText.resize(std::max(nWidth, strText.size()), ' ');
    return strText;
}

}  // namespace

std::vector<std::string> MessageLines(const std::string& strText)
{
    std::vector<std::string> lines;
    std::string::size_type nStart = 0;
    for (;;) {
        std::string::size_type nEnd = strText.find("\r\n", nStart);
        lines.push_back(strText.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart));
        if (nEnd == std::string::npos)
            return lines;
        nStart = nEnd + 2;
    }
}

std::string OnOneLine(const std::string& strText)
{
    std::string strLine;
    for (const std::string& strPart : MessageLines(strText)) {
        if (strPart.empty())
            continue;
        if (!strLine.empty())
            strLine += ' ';
        strLine += strPart;
    }
    return strLine;
}

std::string DeclinedText(const std::string& strQuestion, const SInstrumentFacts& facts, bool bNoTerminal)
{
    // The question comes after "Entering bootloader...", though only the wake-up has gone out.
    std::string strText = "downgrade declined: " + MessageLines(strQuestion).front() +
                          " No firmware was sent: the ZR614 still runs its firmware" +
                          (facts.bVersionKnown ? " " + facts.strVersion : std::string()) + ".";
    return bNoTerminal ? strText + " No terminal to ask on: --yes downgrades." : strText;
}

std::string ConfirmationText(const SInstrumentFacts& facts, double dFirmware)
{
    const std::string strNotConfirmed = ": version " + Version(dFirmware) + " is not confirmed";
    switch (facts.confirmation) {
    case Confirmation::NotAsked:
        break;
    case Confirmation::Confirmed:
        return "ZR614 now reports version " + facts.strConfirmedVersion;
    case Confirmation::OtherVersion:
        return "ZR614 now reports version " + facts.strConfirmedVersion + ", not " + Version(dFirmware);
    case Confirmation::NoVersion:
        return "ZR614 answered after the update without a version" + strNotConfirmed;
    case Confirmation::NoAnswer:
        return "ZR614 did not answer after the update" + strNotConfirmed;
    case Confirmation::Interrupted:
        return "the image of version " + Version(dFirmware) +
               " was sent whole and accepted; the check of the version that ZR614 reports was interrupted";
    }
    return std::string();
}

std::string NextStepText(bool bUnplugged, bool bLoop)
{
    const std::string strWaits = bUnplugged ? "The ZR614 was unplugged during the update and waits in its bootloader: "
                                            : "The ZR614 waits in its bootloader: ";
    if (bLoop)
        return strWaits + (bUnplugged ? "plug it in again" : "unplug it and plug it in again") +
               ", and the loop finishes its update.";
    return strWaits + (bUnplugged ? "plug it in again and run" : "run") + " the update again to finish it.";
}

const char* OutcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Updated:
        return "updated";
    case Outcome::Failed:
        return "failed";
    case Outcome::Declined:
        return "declined";
    case Outcome::Interrupted:
        return "interrupted";
    case Outcome::Sent:
        return "sent";
    }
    return "";
}

std::string FormatOutcomeLine(const SUpdateOutcome& outcome)
{
    std::string strLine = ShownText(outcome.strPort) + ": " + OutcomeName(outcome.outcome) + " in " +
                          FormatSeconds(outcome.ulMs);
    if (!outcome.strMessage.empty())
        strLine += ": " + ShownText(outcome.strMessage);
    return strLine;
}

std::string FormatSummaryTable(const std::vector<SUpdateOutcome>& outcomes)
{
    const std::string PORT = "port";
    const std::string RESULT = "result";
    const std::string TIME = "time";
    size_t nPortWidth = PORT.size();
    size_t nTimeWidth = TIME.size();
    size_t nResultWidth = std::string(OutcomeName(Outcome::Declined)).size();
    for (const SUpdateOutcome& outcome : outcomes) {
        nResultWidth = std::max(nResultWidth, std::string(OutcomeName(outcome.outcome)).size());
        nPortWidth = std::max(nPortWidth, ShownText(outcome.strPort).size());
        nTimeWidth = std::max(nTimeWidth, FormatSeconds(outcome.ulMs).size());
    }
    std::string strTable = Padded(PORT, nPortWidth) + "  " + Padded(RESULT, nResultWidth) + "  " +
                           Padded(TIME, nTimeWidth) + "  message\n";
    for (const SUpdateOutcome& outcome : outcomes) {
        std::string strTime = FormatSeconds(outcome.ulMs);
        strTable += Padded(ShownText(outcome.strPort), nPortWidth) + "  " +
                    Padded(OutcomeName(outcome.outcome), nResultWidth) + "  " +
                    std::string(nTimeWidth - strTime.size(), ' ') + strTime + "  " + ShownText(outcome.strMessage) +
                    "\n";
    }
    return strTable;
}

std::string FormatLoopSummary(const std::vector<SUpdateOutcome>& outcomes)
{
    int nUpdated = 0;
    std::vector<std::string> waiting;
    for (const SUpdateOutcome& outcome : outcomes) {
        nUpdated += outcome.outcome == Outcome::Updated ? 1 : 0;
        if (outcome.bLeftInBootloader)
            waiting.push_back(ShownText(outcome.strPort));
    }
    std::string strLine = std::to_string(nUpdated) + " updated, " +
                          std::to_string(static_cast<int>(outcomes.size()) - nUpdated) + " failed";
    if (waiting.empty())
        return strLine;
    strLine += waiting.size() == 1 ? "; waiting in its bootloader: " : "; waiting in their bootloaders: ";
    for (size_t i = 0; i < waiting.size(); ++i)
        strLine += (i ? ", " : "") + waiting[i];
    return strLine;
}

int ExitStatusOf(const std::vector<SUpdateOutcome>& outcomes)
{
    for (const SUpdateOutcome& outcome : outcomes) {
        if (outcome.outcome != Outcome::Updated)
            return EXIT_FAILED;
    }
    return outcomes.empty() ? EXIT_FAILED : EXIT_OK;
}
