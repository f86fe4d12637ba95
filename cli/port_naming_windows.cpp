// port_naming_windows.cpp: ports named by COM number or by device name, on Windows.
#include "port_naming.h"

#include "port_enumerator.h"

#include <cstdlib>

namespace {

bool IsNumber(const std::string& strText)
{
    return !strText.empty() && strText.find_first_not_of("0123456789") == std::string::npos;
}

// The up-down control of the window goes no further; the engine forms the name of any number.
const unsigned long HIGHEST_PORT_NUMBER = 256;

}  // namespace

bool ParsePortArgument(const std::string& strArgument, SPortChoice* pChoice, std::string* pstrError)
{
    pChoice->dwNumber = 0;
    pChoice->strName.Empty();
    if (!IsNumber(strArgument)) {
        pChoice->strName = strArgument.c_str();
        return true;
    }
    unsigned long ulNumber = std::strtoul(strArgument.c_str(), nullptr, 10);
    if (ulNumber < 1 || ulNumber > HIGHEST_PORT_NUMBER || strArgument.size() > 3) {
        *pstrError = "--port: a COM port number is 1 to 256";
        return false;
    }
    pChoice->dwNumber = static_cast<DWORD>(ulNumber);
    return true;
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
    CString strPortName = port.m_strPortName;
    strPortName.MakeUpper();
    std::string strNumber = static_cast<const char*>(strPortName.Mid(3));
    std::string strError;
    if (strPortName.Left(3) != "COM" || !IsNumber(strNumber) || !ParsePortArgument(strNumber, &choice, &strError)) {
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
    return "Error: " + strName + " in use or does not exist.";
}

CString ListedPortName(const CString& strDevicePath, const CString& strPortName)
{
    return strPortName.IsEmpty() ? strDevicePath : strPortName;
}
