// sim_peer.h: the simulated ZR614 on a virtual serial line, so that whole updates run against it on
// the virtual clock.
#ifndef ZR614_SIM_PEER_H
#define ZR614_SIM_PEER_H

#include "line_model.h"
#include "virtual_platform.h"

namespace zr614 {

// Attach it with vplat::Attach(name, &peer); it must outlive the line's use. The line between the
// two is the simulator's line model, by default one on which bytes cross at once.
class SimPeer : public vplat::Peer {
public:
    explicit SimPeer(const Options& options = Options(), const SLineOptions& line = SLineOptions());
    SimPeer(const SimPeer&) = delete;
    SimPeer& operator=(const SimPeer&) = delete;

    void HostWrote(const BYTE* pData, size_t n, vplat::Time at) override;
    vplat::Time NextByteTime() override;
    BYTE TakeByte() override;
    vplat::Time HangUpTime() override;

    // The host opens the line again at `at`, after a close or a hang-up: one more session of the
    // same instrument.
    void StartSession(vplat::Time at);

    // What the instrument made of the update so far.
    Report GetReport() const;

private:
    CLineModel m_line;
};

}  // namespace zr614

#endif
