// port_list.cpp: port-list.exe, prints the serial ports as the updater's port discovery lists them.
//
// One line per record: port name, friendly name, USB flag, description and device path, separated
// by " | "; then "instrument: N", the number that the window would preselect (-1: none). A failure
// of the enumeration prints "failure: TEXT" in place of the records. Exit status 0.
#include <cstdio>

#include "port_enumerator.h"

int main()
{
    CPortEnumerator enumerator;
    CPortInfoArray ports;
    try {
        enumerator.ListSerialPorts(ports, FALSE);
        for (int i = 0; i < ports.GetSize(); ++i) {
            const SPortInfo& port = ports[i];
            std::printf("%s | %s | usb=%d | %s | %s\n", static_cast<const char*>(port.m_strPortName),
                        static_cast<const char*>(port.m_strFriendlyName), port.m_bUsb ? 1 : 0,
                        static_cast<const char*>(port.m_strDescription),
                        static_cast<const char*>(port.m_strDevicePath));
        }
    } catch (const CString& strFailure) {
        std::printf("failure: %s\n", static_cast<const char*>(strFailure));
    }
    std::printf("instrument: %d\n", enumerator.FindDevicePort());
    return 0;
}
