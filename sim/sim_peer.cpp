// sim_peer.cpp: the virtual line's peer calls passed on to the instrument through the line model.
#include "sim_peer.h"

namespace zr614 {

namespace {

LineTime LineTimeOf(vplat::Time at)
{
    return at * NS_PER_MS;
}

// The first virtual millisecond in which the line's time has come.
vplat::Time VirtualTime(LineTime at)
{
    return at == LINE_NEVER ? vplat::NEVER : (at + NS_PER_MS - 1) / NS_PER_MS;
}

}  // namespace

SimPeer::SimPeer(const Options& options, const SLineOptions& line) : m_line(options, line)
{
}

void SimPeer::HostWrote(const BYTE* pData, size_t n, vplat::Time at)
{
    m_line.Receive(pData, n, LineTimeOf(at));
}

vplat::Time SimPeer::NextByteTime()
{
    return VirtualTime(m_line.NextOutputTime());
}

BYTE SimPeer::TakeByte()
{
    return m_line.TakeOutput();
}

vplat::Time SimPeer::HangUpTime()
{
    return VirtualTime(m_line.HangUpTime());
}

void SimPeer::StartSession(vplat::Time at)
{
    m_line.StartSession(LineTimeOf(at));
}

Report SimPeer::GetReport() const
{
    return m_line.GetReport();
}

}  // namespace zr614
