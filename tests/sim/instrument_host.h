// instrument_host.h: the updater's side of the line, as the instrument's tests play it.
#ifndef ZR614_TESTS_INSTRUMENT_HOST_H
#define ZR614_TESTS_INSTRUMENT_HOST_H

#include "instrument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zr614 {

struct SentByte {
    Time at;
    uint8_t by;
};

void Send(Instrument& instrument, const std::string& bytes, Time at);
// Everything the instrument sends up to and including `until`.
std::vector<SentByte> TakeUntil(Instrument& instrument, Time until);
std::string BytesOf(const std::vector<SentByte>& sent);
std::string ImageText(std::size_t nOffset, std::size_t nLen);

// The carried image frame by frame, each as the bytes on the wire.
std::vector<std::string> CarriedFrames();

// Starts a bootloader as the updater does: wake-up, handshake, ready byte. Returns the time when
// the first frame may go, everything before it taken.
Time ReachReadyBootloader(Instrument& instrument);

enum class TransferEnd { Complete, Refused, NoAnswer, HungUp };

struct TransferOutcome {
    TransferEnd end = TransferEnd::Complete;
    unsigned framesAccepted = 0;
    unsigned refusals = 0;
    std::size_t bytesDrained = 0;
    Time lastAnswerDelay = 0;  // from the last byte of the last frame sent to its answer
};

// Sends the frames as the updater does: input drained until 2 ms of silence, the frame in 4-byte
// writes, its answer awaited up to 8000 ms, the next frame 10 ms after the answer, a refused frame
// sent again up to four tries in all.
TransferOutcome Transfer(Instrument& instrument, Time start, const std::vector<std::string>& frames = CarriedFrames());

}  // namespace zr614

#endif
