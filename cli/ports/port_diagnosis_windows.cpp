// port_diagnosis_windows.cpp: whether a port's device is there and whether it went during an update, on Windows, by the machine's list of ports.
#include "port_diagnosis.h"

#include "port_naming.h"

#include <cstring>

std::string DeviceIdentity(const std::string& strPort)
{
    // An unplugged USB serial device leaves the list at once, whatever its handle still says.
    CPortInfoArray ports;
    try {
        ListMachinePorts(ports);
    } catch (const CString&) {
        return std::string();
    }
    for (int i = 0; i < ports.GetSize(); ++i) {
        const CString strName = ChoiceName(ChoiceOfListedPort(ports[i]));
        if (_stricmp(static_cast<const char*>(strName), strPort.c_str()) == 0)
            return static_cast<const char*>(strName);
    }
    return std::string();
}

bool PortWentAway(const std::string& strPort, const std::string& strIdentityBefore)
{
    // A port that named no known device before tells nothing by its absence now.
    if (strIdentityBefore.empty())
        return false;
    const std::string strIdentity = DeviceIdentity(strPort);
    return strIdentity.empty() || strIdentity != strIdentityBefore;
}
