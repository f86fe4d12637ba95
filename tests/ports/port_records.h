// port_records.h: port records as one line of text each, so that tests compare whole lists at a glance.
#ifndef PELMORA_TEST_PORT_RECORDS_H
#define PELMORA_TEST_PORT_RECORDS_H

#include "port_info.h"

#include <string>
#include <vector>

// "device path | port name | friendly name | USB flag | description"
inline std::string Record(const char* pszPath, const char* pszPort, const char* pszFriendly, int nUsb,
                          const char* pszDescription)
{
    return std::string(pszPath) + " | " + pszPort + " | " + pszFriendly + " | " + std::to_string(nUsb) + " | " +
           pszDescription;
}

inline std::vector<std::string> Records(const CPortInfoArray& ports)
{
    std::vector<std::string> records;
    for (int i = 0; i < ports.GetSize(); ++i) {
        const SPortInfo& port = ports[i];
        records.push_back(Record(port.m_strDevicePath, port.m_strPortName, port.m_strFriendlyName, port.m_bUsb,
                                 port.m_strDescription));
    }
    return records;
}

// "vendor product serial location" of each record, the USB identity apart from the rest.
inline std::vector<std::string> Identities(const CPortInfoArray& ports)
{
    std::vector<std::string> identities;
    for (int i = 0; i < ports.GetSize(); ++i) {
        const SPortInfo& port = ports[i];
        identities.push_back(std::string(port.m_strVendorId) + " " + std::string(port.m_strProductId) + " " +
                             std::string(port.m_strSerialNumber) + " " + std::string(port.m_strUsbLocation));
    }
    return identities;
}

#endif
