// instrument_host.cpp: a small stand-in for the updater's side of the line, on the model's clock.
#include "instrument_host.h"

#include "carried_image.h"

#include <algorithm>

namespace zr614 {

namespace {

// Plays the host against an Instrument on the model's clock: the functions pass times in and read
// them from the instrument, so nothing here waits. Transfer runs each frame through drain, send
// and answer, and carries one running time that must not go back between calls.
const Time ANSWER_WAIT_MS = 8000;
const Time DRAIN_SILENCE_MS = 2;
const Time TICK_MS = 10;
const unsigned TRIES = 4;

}  // namespace

void Send(Instrument& instrument, const std::string& bytes, Time at)
{
    instrument.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at);
}

// The time is read before TakeOutput, because taking a byte moves NextOutputTime on to the next
// one.
std::vector<SentByte> TakeUntil(Instrument& instrument, Time until)
{
    std::vector<SentByte> sent;
    while (instrument.NextOutputTime() <= until) {
        Time at = instrument.NextOutputTime();
        sent.push_back(SentByte{at, instrument.TakeOutput()});
    }
    return sent;
}

std::string BytesOf(const std::vector<SentByte>& sent)
{
    std::string bytes;
    for (const SentByte& s : sent)
        bytes += static_cast<char>(s.by);
    return bytes;
}

// The range must lie inside the image, as nothing is checked here. Zero bytes are kept.
std::string ImageText(std::size_t nOffset, std::size_t nLen)
{
    const std::vector<uint8_t>& image = CarriedImage();
    return std::string(image.begin() + nOffset, image.begin() + nOffset + nLen);
}

std::vector<std::string> CarriedFrames()
{
    const std::vector<uint8_t>& image = CarriedImage();
    std::vector<std::string> frames;
    for (std::size_t nOffset = 0; nOffset + 2 <= image.size();) {
        // The first two bytes hold the length of the rest, high byte first: 0x01 0x12 is 274, so
        // that frame is 276 bytes with its prefix.
        std::size_t nLen = 2 + (image[nOffset] << 8 | image[nOffset + 1]);
        frames.push_back(ImageText(nOffset, nLen));
        nOffset += nLen;
    }
    return frames;
}

// The instrument must be fresh and already in its bootloader, since no restart command is sent and
// the times start at 0.
Time ReachReadyBootloader(Instrument& instrument)
{
    Send(instrument, "\r\n", 0);
    TakeUntil(instrument, 10);
    Send(instrument, "B", 10);
    TakeUntil(instrument, 20);
    return 20;
}

TransferOutcome Transfer(Instrument& instrument, Time start, const std::vector<std::string>& frames)
{
    TransferOutcome outcome;
    Time now = start;
    unsigned nTries = 0;
    for (std::size_t nFrame = 0; nFrame < frames.size();) {
        while (instrument.NextOutputTime() <= now + DRAIN_SILENCE_MS) {
            // Bytes already due do not pull the time back; later ones restart the silence.
            now = std::max(now, instrument.NextOutputTime());
            instrument.TakeOutput();
            ++outcome.bytesDrained;
        }
        now += DRAIN_SILENCE_MS;
        for (std::size_t nPiece = 0; nPiece < frames[nFrame].size(); nPiece += 4)
            Send(instrument, frames[nFrame].substr(nPiece, 4), now);
        // Checked before the answer, so that a hang-up is not reported as NoAnswer.
        if (instrument.HangUpTime() <= now) {
            outcome.end = TransferEnd::HungUp;
            return outcome;
        }
        Time answerAt = instrument.NextOutputTime();
        if (answerAt > now + ANSWER_WAIT_MS) {
            outcome.end = TransferEnd::NoAnswer;
            return outcome;
        }
        outcome.lastAnswerDelay = std::max(answerAt, now) - now;
        uint8_t byAnswer = instrument.TakeOutput();
        // An answer at 100 gives 110, and the drain then puts the next frame at 112 at the
        // earliest.
        now = std::max(answerAt, now) + TICK_MS;
        if (byAnswer == FRAME_ACCEPTED) {
            ++outcome.framesAccepted;
            ++nFrame;
            nTries = 0;
        } else {
            ++outcome.refusals;
            // Tries are counted per frame, refusals over the whole transfer: the fourth refusal in
            // a row ends it.
            if (++nTries == TRIES) {
                outcome.end = TransferEnd::Refused;
                return outcome;
            }
        }
    }
    return outcome;
}

}  // namespace zr614
