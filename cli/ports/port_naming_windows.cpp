// port_naming_windows.cpp: ports named by COM number or by device name, on Windows, where a COM port is never the console.
#include "port_naming.h"

#include "port_diagnosis.h"

#include "port_enumerator.h"
#include "windows_port_names.h"

#include <vector>

namespace {

// The system's own words for an error, on one line.
CString SystemErrorText(DWORD dwError)
{
    char achText[512];
    DWORD cchText = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0,
                                   achText, sizeof achText, nullptr);
    while (cchText > 0 && (achText[cchText - 1] == '\r' || achText[cchText - 1] == '\n' || achText[cchText - 1] == ' '))
        --cchText;
    return CString(achText, static_cast<int>(cchText));
}

}  // namespace

bool ParsePortArgument(const std::string& strArgument, SPortChoice* pChoice, std::string* pstrError)
{
    pChoice->dwNumber = 0;
    pChoice->strName.Empty();
    switch (ReadPortText(strArgument, &pChoice->dwNumber)) {
    case PortText::Number:
        return true;
    case PortText::BadNumber:
        *pstrError = "--port: a COM port number is 1 to 256";
        return false;
    case PortText::DeviceName:
        break;
    }
    pChoice->strName = strArgument.c_str();
    return true;
}

bool SamePort(const CString& strFirst, const CString& strSecond)
{
    return PortIdentity(static_cast<const char*>(strFirst)) == PortIdentity(static_cast<const char*>(strSecond));
}

void ListMachinePorts(CPortInfoArray& ports)
{
    // The complete listing: a device that the window's listing would stumble over is passed over,
    // and each port is named COMn, as the user knows it, rather than by its interface path.
    CPortEnumerator enumerator;
    enumerator.ListSerialPortsInFull(ports);
}

SPortChoice ChoiceOfListedPort(const SPortInfo& port)
{
    // A COMn port is opened by its number, so that the engine forms the name that COM10 and up
    // need; any other port by its device path.
    SPortChoice choice;
    if (ReadPortText(static_cast<const char*>(port.m_strPortName), &choice.dwNumber) != PortText::Number) {
        choice.dwNumber = 0;
        choice.strName = port.m_strDevicePath;
    }
    return choice;
}

bool FindInstrumentPort(SPortChoice* pChoice, CString* pstrFailure)
{
    pstrFailure->Empty();
    std::vector<SPortChoice> instruments;
    try {
        instruments = ListInstrumentPorts();
    } catch (const CString& strFailure) {
        *pstrFailure = strFailure;
        return false;
    }
    if (instruments.empty())
        return false;
    *pChoice = instruments.front();
    return true;
}

CString OpenFailureText(const CString& strName)
{
    // Read first: whatever runs next may change the system's last error.
    DWORD dwError = GetLastError();
    // The window's "in use or does not exist" is left to the window: the system says which.
    return OpenFailureText(strName, dwError, SystemErrorText(dwError));
}

CString ListedPortName(const CString& strDevicePath, const CString& strPortName)
{
    return strPortName.IsEmpty() ? strDevicePath : strPortName;
}

std::string OwnTerminalUse(const std::string&)
{
    return std::string();
}
