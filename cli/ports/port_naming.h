// port_naming.h: the machine's ports and the instrument's among them as this system finds and names
// them, and the message when a port cannot be opened. One implementation per system.
#ifndef PELMORA_PORT_NAMING_H
#define PELMORA_PORT_NAMING_H

#include "cstring.h"
#include "port_info.h"
#include "win32.h"

#include <string>
#include <vector>

// What the updater opens: a COM port number, whose name the engine forms, or a name of its own.
struct SPortChoice {
    DWORD dwNumber = 0;
    CString strName;  // empty when the engine forms the name from dwNumber
};

// The port that --port names; false with the reason in *pstrError when the text names none.
bool ParsePortArgument(const std::string& strArgument, SPortChoice* pChoice, std::string* pstrError);

// The machine's serial ports for --list, none left out. A failure of the enumeration throws its
// message as a CString.
void ListMachinePorts(CPortInfoArray& ports);

// The name under which the updater shows a chosen port: its own name, or COMn.
CString ChoiceName(const SPortChoice& choice);

// True when the names strFirst and strSecond, as ChoiceName gives them, open one device: one
// device number on Linux and macOS (a link and its device, two paths to one node), one COM port
// on Windows ("7", "COM7", "\\.\COM7").
bool SamePort(const CString& strFirst, const CString& strSecond);

// The first two of ports that open one device, by their places in *pnFirst and *pnSecond; false
// when each is a port of its own.
bool FindPortGivenTwice(const std::vector<SPortChoice>& ports, size_t* pnFirst, size_t* pnSecond);

// Every port whose friendly name shows the instrument, in the order of the listing. A failure of
// the enumeration throws its message as a CString.
std::vector<SPortChoice> ListInstrumentPorts();

// How the updater opens a port of the listing on this system.
SPortChoice ChoiceOfListedPort(const SPortInfo& port);

// The instrument's port by its friendly name; false when none shows the instrument, with the
// failure of the enumeration, if there was one, in *pstrFailure.
bool FindInstrumentPort(SPortChoice* pChoice, CString* pstrFailure);

// The message for a port that could not be opened under strName. Called at once after the failed
// open, while the system still holds its reason.
CString OpenFailureText(const CString& strName);

// How a listed port is named on this system.
CString ListedPortName(const CString& strDevicePath, const CString& strPortName);

#endif
