// windows_port_names.h: how the Windows updater reads a port the user names, and says why a port did not open.
//
// Portable, so that the rules are tested on every system; only the Windows program uses them.
#ifndef PELMORA_WINDOWS_PORT_NAMES_H
#define PELMORA_WINDOWS_PORT_NAMES_H

#include "cstring.h"
#include "win32.h"

#include <string>

// The window's up-down control goes no further; the engine forms the name of any number.
const DWORD HIGHEST_COM_PORT_NUMBER = 256;

enum class PortText { Number, BadNumber, DeviceName };

// What the text of --port, or a port name of the listing, names: a COM port by its number ("12",
// or "COM12" in any letter case) in *pdwNumber, a number out of 1 to HIGHEST_COM_PORT_NUMBER, or
// (anything else) a device name to open as it stands.
PortText ReadPortText(const std::string& strText, DWORD* pdwNumber);

// The port that strName opens (a name that ChoiceName gives, or --port's text), in one form: "COM7"
// for "7", "com7", "COM7:" and "\\.\COM7"; any other device name without the "\\.\" before it
// and in capitals, as Windows reads device names in any letter case. Two names of one port give
// one form.
std::string PortIdentity(const std::string& strName);

// The message for port strName that did not open, from the error that CreateFileA left: one
// reason, the cases the user can act on in words, any other in the system's own text
// (pszSystemText, which may be empty), and on a second line what to try.
CString OpenFailureText(const CString& strName, DWORD dwError, const char* pszSystemText);

#endif
