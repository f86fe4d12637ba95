// sim_peer.cpp: the virtual line's peer calls passed on to the instrument.
#include "sim_peer.h"

namespace zr614 {

static_assert(vplat::NEVER == NEVER, "the line and the instrument agree on the time that never comes");

SimPeer::SimPeer(const Options& options) : m_instrument(options)
{
}

void SimPeer::HostWrote(const BYTE* pData, size_t n, vplat::Time at)
{
    m_instrument.Receive(pData, n, at);
}

vplat::Time SimPeer::NextByteTime()
{
    return m_instrument.NextOutputTime();
}

BYTE SimPeer::TakeByte()
{
    return m_instrument.TakeOutput();
}

vplat::Time SimPeer::HangUpTime()
{
    return m_instrument.HangUpTime();
}

Report SimPeer::GetReport() const
{
    return m_instrument.GetReport();
}

}  // namespace zr614
