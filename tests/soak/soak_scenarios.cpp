// soak_scenarios.cpp: drawing a fault and working out the message and the frames that belong to it.
#include "soak_scenarios.h"

#include <cstdio>
#include <iterator>

namespace {

// Draws one random fault for a simulated update and works out beforehand how that update must end.
// DrawScenario picks a start mode, a frame and a fault, then sets the simulator options that cause
// the fault together with the final message and the number of frames the instrument should have
// accepted. The limits below decide which side of success a drawn count or delay falls on, so they
// must agree with the host's retries and time-outs. All randomness comes from the caller's
// generator, so a fixed seed repeats the same run of scenarios.
const char* const SUCCESS_TEXT = "ZR614 firmware updated to version 3.01";
const char* const NOT_RESPONDING_TEXT = "Firmware update failed.\r\nZR614 is not responding.";
const char* const BOOTLOADER_SILENT_TEXT = "ZR614 bootloader not responding.";
// Counts the first sending too: a frame refused 3 times still gets through on the fourth try, one
// refused 4 times ends the update.
const int TRIES_PER_FRAME = 4;
// The longest answer that the 8,000 ms read of a tick still takes.
const zr614::Time LATEST_ANSWER_MS = 8000;
// The restart command's CR comes 350 ms into it, and the ready wait gives up 3,000 ms after the
// 2,000 ms pause that follows its last byte: a bootloader up by 5,000 ms after the CR is in time.
const zr614::Time LATEST_RESTART_MS = 5000;

enum class Fault {
    None,
    Refusals,
    Silence,
    HangUp,
    LateAnswer,
    Noise,
    ShortReply,
    OldVersion,
    NewerVersion,
    NoReady,
    Babble,
    SlowRestart,
    NoInstrument,
};

// Each fault as often as the others, but babble, whose endless junk the host reads byte by byte for
// the 30 s of its ready wait, a quarter as often: it is the dearest case by far.
Fault DrawFault(std::mt19937& random)
{
    static const Fault FAULTS[] = {Fault::None,        Fault::Refusals,   Fault::Silence,    Fault::HangUp,
                                   Fault::LateAnswer,  Fault::Noise,      Fault::ShortReply, Fault::OldVersion,
                                   Fault::NewerVersion, Fault::NoReady,   Fault::Babble,     Fault::SlowRestart,
                                   Fault::NoInstrument};
    // Matched to FAULTS by position, so a new fault needs its weight in the same place. The sum is
    // 49: babble comes up once in 49 draws on average, each other fault 4 times.
    static const double WEIGHTS[] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4, 4};
    static_assert(sizeof FAULTS / sizeof FAULTS[0] == sizeof WEIGHTS / sizeof WEIGHTS[0], "one weight per fault");
    std::discrete_distribution<int> draw(std::begin(WEIGHTS), std::end(WEIGHTS));
    return FAULTS[draw(random)];
}

// Both bounds are inclusive, and nLowest must not exceed nHighest.
unsigned Draw(std::mt19937& random, unsigned nLowest, unsigned nHighest)
{
    return std::uniform_int_distribution<unsigned>(nLowest, nHighest)(random);
}

// The list must not be empty, since size() - 1 would wrap to a huge index. Callers name T because
// it cannot be deduced from a braced list.
template <typename T>
T DrawOf(std::mt19937& random, const std::vector<T>& choices)
{
    return choices[Draw(random, 0, static_cast<unsigned>(choices.size() - 1))];
}

// Sets the three expectations of a completed update together. Cases that end before any frame is
// sent skip it and keep the frame count SSoakScenario starts with.
void Succeed(SSoakScenario& s, unsigned nFrames)
{
    s.strEndMessage = SUCCESS_TEXT;
    s.nFramesAccepted = nFrames;
    s.bSucceeds = true;
}

}  // namespace

SSoakScenario DrawScenario(std::mt19937& random, const std::vector<size_t>& frameOffsets)
{
    // The offsets hold one entry more than there are frames, the last being the end of the image.
    // At least one frame is needed, or the draw of nFrame below would have an empty range.
    const unsigned nFrames = static_cast<unsigned>(frameOffsets.size() - 1);
    SSoakScenario s;
    // A reference, so the options set in the cases go out with the returned scenario.
    zr614::Options& o = s.instrument;
    o.startInBootloader = Draw(random, 0, 1) == 1;
    // Drawn whether or not the fault uses it. Adding, removing or reordering draws changes the
    // scenarios that a given seed yields.
    const unsigned nFrame = Draw(random, 1, nFrames);
    const std::string strBranch = o.startInBootloader ? "bootloader" : "application";

    switch (DrawFault(random)) {
    case Fault::None:
        s.strDescription = "no fault";
        Succeed(s, nFrames);
        break;
    case Fault::Refusals: {
        unsigned nTimes = Draw(random, 1, 6);
        o.refuseFrame = nFrame;
        o.refuseTimes = nTimes;
        s.strDescription = "frame " + std::to_string(nFrame) + " refused " + std::to_string(nTimes) + " times";
        // Of the 1 to 6 refusals drawn, 1 to 3 end in success and 4 to 6 in failure.
        if (nTimes < TRIES_PER_FRAME) {
            Succeed(s, nFrames);
        } else {
            // The byte count is the start of the refused frame, which is the total of the frames
            // before it. With offsets 0, 100, 250 and frame 3 refused, the message says 250 bytes
            // and 2 frames.
            s.strEndMessage = "Firmware update failed.\r\nData send = " + std::to_string(frameOffsets[nFrame - 1]) +
                              ". Frames sent = " + std::to_string(nFrame - 1);
            s.nFramesAccepted = nFrame - 1;
        }
        break;
    }
    case Fault::Silence:
        o.silentAtFrame = nFrame;
        s.strDescription = "silent from frame " + std::to_string(nFrame);
        s.strEndMessage = NOT_RESPONDING_TEXT;
        // The frames before the silent one were accepted; silence at frame 1 leaves 0.
        s.nFramesAccepted = nFrame - 1;
        break;
    case Fault::HangUp:
        o.hangUpAtFrame = nFrame;
        s.strDescription = "hangs up at frame " + std::to_string(nFrame);
        s.strEndMessage = NOT_RESPONDING_TEXT;
        s.nFramesAccepted = nFrame - 1;
        break;
    case Fault::LateAnswer:
        // The values crowd around the limit: 7999 and 8000 are in time, 8001 is the first that is
        // too late.
        o.answerDelayMs = DrawOf<zr614::Time>(random, {2, 500, 7999, 8000, 8001, 12000});
        s.strDescription = "answers " + std::to_string(o.answerDelayMs) + " ms after each frame";
        if (o.answerDelayMs <= LATEST_ANSWER_MS) {
            Succeed(s, nFrames);
        } else {
            // The instrument took the first frame; its answer came after the host had given up.
            s.strEndMessage = NOT_RESPONDING_TEXT;
            s.nFramesAccepted = 1;
        }
        break;
    case Fault::Noise:
        o.noise = true;
        s.strDescription = "junk after every answer";
        // Junk after an answer must not disturb the transfer, so the full success is expected.
        Succeed(s, nFrames);
        break;
    case Fault::ShortReply:
        o.shortReply = true;
        s.strDescription = "short wake-up answer";
        s.strEndMessage = "ZR614 did not respond. Make sure unit is turned on";
        break;
    case Fault::OldVersion:
        // The version is part of the application's wake-up answer; the bootloader's answer carries
        // none, so the drawn start mode is overridden.
        o.startInBootloader = false;
        o.versionText = DrawOf<std::string>(random, {"2.50", "2.99", "0.1"});
        s.strDescription = "application version " + o.versionText;
        s.strEndMessage = "Error, firmware can not be updated. Invalid ZR614 bootloader version.";
        break;
    case Fault::NewerVersion:
        o.startInBootloader = false;
        o.versionText = DrawOf<std::string>(random, {"3.02", "3.10", "4"});
        // The answer to the downgrade question decides the outcome: Yes leads to a normal update,
        // No leaves the question itself as the last message.
        s.bAnswerYes = Draw(random, 0, 1) == 1;
        s.strDescription = "application version " + o.versionText + ", downgrade answered " + (s.bAnswerYes ? "Yes" : "No");
        if (s.bAnswerYes) {
            Succeed(s, nFrames);
        } else {
            char szVersion[32];
            // The message shows two decimals whatever the text was, so version "4" is expected as
            // "4.00".
            std::snprintf(szVersion, sizeof szVersion, "%.2f", static_cast<double>(std::stof(o.versionText)));
            s.strEndMessage = std::string("The ZR614 is running a newer firmware version(") + szVersion +
                              ").\r\nAre you sure you want to down grade to version 3.01?";
        }
        break;
    case Fault::NoReady:
        o.noReady = true;
        s.strDescription = "no ready byte";
        s.strEndMessage = BOOTLOADER_SILENT_TEXT;
        // Without the ready byte the host never gets as far as sending a frame, so no frame count
        // is set.
        break;
    case Fault::Babble:
        o.babble = true;
        s.strDescription = "babbles without end from the restart or handshake";
        s.strEndMessage = BOOTLOADER_SILENT_TEXT;
        break;
    case Fault::SlowRestart:
        o.startInBootloader = false;
        // The first three delays fall within LATEST_RESTART_MS and the update succeeds; 5500 and
        // 9000 exceed it and the bootloader counts as silent.
        o.restartMs = DrawOf<zr614::Time>(random, {100, 1500, 4500, 5500, 9000});
        s.strDescription = "bootloader up " + std::to_string(o.restartMs) + " ms after the restart";
        if (o.restartMs <= LATEST_RESTART_MS)
            Succeed(s, nFrames);
        else
            s.strEndMessage = BOOTLOADER_SILENT_TEXT;
        break;
    case Fault::NoInstrument:
        // No simulator option is involved: the soak test leaves the port without a peer, so
        // opening it fails before anything is sent.
        s.bAttached = false;
        s.strDescription = "no instrument on the port";
        s.strEndMessage = "Error: COM3 in use or does not exist.";
        break;
    }
    s.strDescription += " (" + strBranch + ", " + std::to_string(nFrames) + " frames)";
    return s;
}
