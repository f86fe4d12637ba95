// port_diagnosis.h: what pelmora-cli can tell of a port that must not be opened, or that could not be.
#ifndef PELMORA_PORT_DIAGNOSIS_H
#define PELMORA_PORT_DIAGNOSIS_H

#include <string>

// Why strPort must not be opened as the instrument's port, or empty: it is the program's own
// controlling terminal, or the terminal of one of its standard streams ("this program's
// standard input"). Bytes of the update would go to the user's screen, and the screen's to the
// instrument.
std::string OwnTerminalUse(const std::string& strPort);

// On Linux and macOS, the sentence that tells why the open of strPort failed, called at once
// after the failure: that it does not exist or went away as it was opened, what it is when it is
// no serial device ("/tmp/x is a directory, not a serial device."), who holds it when another
// program does, or else the system's own reason ("/dev/ttyS4 cannot be opened: Input/output
// error.").
std::string OpenFailureReason(const std::string& strPort);

// On Linux and macOS, whether the open of strPort failed because its device went away as it was
// opened (an instrument unplugged just then), called at once after the failure.
bool PortWentAwayAsOpened(const std::string& strPort);

// The device that strPort names now, as a text that another device under the same name does not
// share (on Linux and macOS its device number, on Windows the port's name while the machine lists
// it); empty when no device is there.
std::string DeviceIdentity(const std::string& strPort);

// After an update on strPort that failed, whether its device went away during the update (the
// instrument unplugged): the name names no device or another one than strIdentityBefore, its
// DeviceIdentity before the update; on Linux and macOS also when the device refuses to be opened
// as one that went (ENODEV, EIO, ENXIO). False when strIdentityBefore is empty: no device was
// known there.
bool PortWentAway(const std::string& strPort, const std::string& strIdentityBefore);

#endif
