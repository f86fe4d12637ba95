// sim_peer.h: the simulated ZR614 on a virtual serial line, so that whole updates run against it on
// the virtual clock.
#ifndef ZR614_SIM_PEER_H
#define ZR614_SIM_PEER_H

#include "instrument.h"
#include "virtual_platform.h"

namespace zr614 {

// Attach it with vplat::Attach(name, &peer); it must outlive the line's use.
class SimPeer : public vplat::Peer {
public:
    explicit SimPeer(const Options& options = Options());

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override;
    vplat::Time NextByteTime() override;
    BYTE TakeByte() override;
    vplat::Time HangUpTime() override;

    // What the instrument made of the update so far.
    Report GetReport() const;

private:
    Instrument m_instrument;
};

}  // namespace zr614

#endif
