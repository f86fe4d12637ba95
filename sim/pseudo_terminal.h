// pseudo_terminal.h: the pseudo-terminal that stands for the instrument's USB serial port.
#ifndef ZR614_PSEUDO_TERMINAL_H
#define ZR614_PSEUDO_TERMINAL_H

#include <string>

namespace zr614 {

// The simulator works the master side; the updater opens the device, the slave side.
//
// The simulator holds a slave descriptor of its own all along: without one the master reads as
// hung up, and an updater that ends with the device exclusive (TIOCEXCL, kept by a process that was
// killed) would leave a device that nobody but root can open again. Since that descriptor keeps the
// master from seeing the updater's close, the opens and closes of the device are watched instead
// (inotify): the line is closed when every descriptor opened after the simulator's is closed again.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // Creates the pair (a new one after a hang-up): slave side raw (no echo, no CR/LF translation),
    // master non-blocking. False with errno set when that fails; nothing is left open then.
    bool Open();
    // Counts the opens and closes of the device since the last call; false with errno set when the
    // watch fails.
    bool TakeOpensAndCloses();
    // Readies the device for the next opening once the updater has closed it: not exclusive, with
    // nothing left in the line from the session before. False with errno set when that fails.
    bool EndSession();
    // Closes the master: the line hangs up for the updater.
    void CloseMaster();
    // Closes every descriptor of the pair, the simulator's own on the device too, so that the
    // device goes as an unplugged instrument's would.
    void Close();

    int MasterFd() const { return m_nMaster; }
    // Readable when the device was opened or closed.
    int WatchFd() const { return m_nWatch; }
    // The descriptors of the device that others hold, as far as the watch has counted.
    long OthersOpen() const { return m_nOthersOpen; }
    const std::string& DevicePath() const { return m_devicePath; }

private:
    int m_nMaster = -1;
    int m_nSlave = -1;
    int m_nWatch = -1;
    long m_nOthersOpen = 0;
    std::string m_devicePath;
};

}  // namespace zr614

#endif
