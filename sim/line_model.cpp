// line_model.cpp: the times at which bytes cross the bus and the line, in both directions.
#include "line_model.h"

#include <algorithm>

namespace zr614 {

namespace {

// Works out when bytes cross the line by keeping, for each direction, the time at which the wire
// is free again. Receive hands a write to the instrument byte by byte as the wire delivers it;
// output times are derived on demand from the instrument's schedule. Wire times are in
// nanoseconds, the instrument's in microseconds.
const LineTime BITS_PER_BYTE = 10;
const LineTime NS_PER_S = 1000000000;
const LineTime NS_PER_US = 1000;
const Time US_PER_MS = 1000;

Options OnMicrosecondClock(Options options)
{
    options.ticksPerMs = US_PER_MS;
    return options;
}

// The instrument's microsecond that has the line's time in it, rounded up.
Time InstrumentTime(LineTime at)
{
    return (at + NS_PER_US - 1) / NS_PER_US;
}

LineTime LineTimeOf(Time at)
{
    return at == NEVER ? LINE_NEVER : at * NS_PER_US;
}

}  // namespace

// The byte time is rounded up: at 921,600 baud it is about 10,850.7 ns, kept as 10,851.
CLineModel::CLineModel(const Options& instrument, const SLineOptions& line)
    : m_instrument(OnMicrosecondClock(instrument)),
      m_options(line),
      m_nByteNs(line.m_nLineRate ? (BITS_PER_BYTE * NS_PER_S + line.m_nLineRate - 1) / line.m_nLineRate : 0)
{
}

LineTime CLineModel::AfterBus(LineTime at) const
{
    if (m_options.m_nUsbFrameUs == 0)
        return at;
    LineTime nFrameNs = m_options.m_nUsbFrameUs * NS_PER_US;
    // A time exactly on a frame boundary moves to the next one: with frames of 1000 us, 1,000,000
    // ns gives 2,000,000.
    return (at / nFrameNs + 1) * nFrameNs;
}

void CLineModel::Receive(const uint8_t* pData, std::size_t n, LineTime at)
{
    LineTime onLine = AfterBus(at);
    for (std::size_t i = 0; i < n; ++i) {
        m_nToInstrumentFree = std::max(onLine, m_nToInstrumentFree) + m_nByteNs;
        m_instrument.Receive(pData + i, 1, InstrumentTime(m_nToInstrumentFree));
    }
}

LineTime CLineModel::StartOfNextOutput() const
{
    return std::max(LineTimeOf(m_instrument.NextOutputTime()), m_nToHostFree);
}

LineTime CLineModel::NextOutputTime() const
{
    // Tested first, as adding to LINE_NEVER would wrap round to an early time.
    if (m_instrument.NextOutputTime() == NEVER)
        return LINE_NEVER;
    return AfterBus(StartOfNextOutput() + m_nByteNs);
}

uint8_t CLineModel::TakeOutput()
{
    // Must precede the take, which removes the byte whose due time is read here.
    m_nToHostFree = StartOfNextOutput() + m_nByteNs;
    return m_instrument.TakeOutput();
}

void CLineModel::StartSession(LineTime at)
{
    m_instrument.StartSession(InstrumentTime(at));
}

LineTime CLineModel::HangUpTime() const
{
    return LineTimeOf(m_instrument.HangUpTime());
}

}  // namespace zr614
