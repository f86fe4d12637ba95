// pseudo_terminal.h: the pseudo-terminal that stands for the instrument's USB serial port.
#ifndef ZR614_PSEUDO_TERMINAL_H
#define ZR614_PSEUDO_TERMINAL_H

#include <string>

namespace zr614 {

// The simulator works the master side; the updater opens the device, the slave side.
//
// Until the updater has opened the device the simulator holds a slave descriptor of its own, for
// without one the master reads as hung up. Once the updater's first bytes show that it has the
// device open, ReleaseSlave lets go of it, so that the master hangs up (poll gives POLLHUP) exactly
// when the updater closes its last descriptor.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Creates the pair: slave side raw (no echo, no CR/LF translation), master non-blocking.
    // False with errno set when that fails; nothing is left open then.
    bool Open();
    void ReleaseSlave();
    // Holds the slave again after the updater closed it, for the next opening, with nothing left
    // in the line from the one before. False with errno set when that fails.
    bool HoldSlave();
    // Closes the master: the line hangs up for the updater.
    void CloseMaster();

    int MasterFd() const { return m_nMaster; }
    bool HoldsSlave() const { return m_nSlave >= 0; }
    const std::string& DevicePath() const { return m_devicePath; }

private:
    int m_nMaster = -1;
    int m_nSlave = -1;
    std::string m_devicePath;
};

}  // namespace zr614

#endif
