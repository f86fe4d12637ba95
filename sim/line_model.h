// line_model.h: the simulated instrument at the end of its line: a serial line at a line rate,
// behind a USB full-speed adapter whose bus moves data in frames.
#ifndef ZR614_LINE_MODEL_H
#define ZR614_LINE_MODEL_H

#include "instrument.h"

#include <cstddef>
#include <cstdint>

namespace zr614 {

// The line counts in nanoseconds, so that the 10.85 us of a byte at 921,600 baud add up exactly.
typedef uint64_t LineTime;
const LineTime LINE_NEVER = ~static_cast<LineTime>(0);
const LineTime NS_PER_MS = 1000000;

struct SLineOptions {
    unsigned m_nLineRate = 0;    // baud, 10 bits a byte (start, 8 data, stop); 0: bytes take no time
    unsigned m_nUsbFrameUs = 0;  // the bus moves data at the start of each frame; 0: no bus
};

// Host to instrument, a write crosses the bus in the frame after the one it was made in, then the
// adapter sends its bytes one after the other at the line rate; the instrument has a byte when its
// stop bit is through. Instrument to host, each byte takes the line from the time it is due (or
// from the end of the one before), and the host has it in the first frame after its stop bit.
// The instrument runs on a microsecond clock here: a byte reaches it in the microsecond after it
// came, which is never earlier than the line allows.
class CLineModel {
public:
    CLineModel(const Options& instrument, const SLineOptions& line);

    // The host wrote these bytes at `at`; calls come in order of time.
    void Receive(const uint8_t* pData, std::size_t n, LineTime at);
    // When the host has the next byte, LINE_NEVER while the instrument schedules none.
    LineTime NextOutputTime() const;
    // Removes and returns that byte; only when NextOutputTime() is not LINE_NEVER.
    uint8_t TakeOutput();
    // From this time on the line is closed, LINE_NEVER while it is not.
    LineTime HangUpTime() const;
    // The host opens the line again at `at`, after a close or a hang-up.
    void StartSession(LineTime at);

    Report GetReport() const { return m_instrument.GetReport(); }

private:
    LineTime AfterBus(LineTime at) const;
    LineTime StartOfNextOutput() const;

    Instrument m_instrument;
    SLineOptions m_options;
    LineTime m_nByteNs;                // one byte on the line, rounded up
    LineTime m_nToInstrumentFree = 0;  // when the line towards the instrument has sent its last byte
    LineTime m_nToHostFree = 0;        // when the line towards the host has sent its last byte
};

}  // namespace zr614

#endif
