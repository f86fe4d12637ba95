// instrument_port.cpp: recognising the instrument's port by its friendly name and reading its COM number.
#include "port_enumerator.h"

#include <climits>
#include <cstdlib>

namespace {

// Reads the number after "COM" as the "%d" input conversion would: white space skipped, an
// optional sign, at least one digit. Numbers beyond int saturate.
bool ReadDecimal(const char* psz, int& nValue)
{
    char* pEnd = nullptr;
    long lValue = std::strtol(psz, &pEnd, 10);
    if (pEnd == psz)
        return false;
    if (lValue > INT_MAX)
        lValue = INT_MAX;
    else if (lValue < INT_MIN)
        lValue = INT_MIN;
    nValue = static_cast<int>(lValue);
    return true;
}

}  // namespace

bool IsInstrumentFriendlyName(const CString& strFriendlyName)
{
    CString strUpper = strFriendlyName;
    strUpper.MakeUpper();
    return strUpper.Find("ZR614") >= 0 && strUpper.Find("USB") >= 0 && strUpper.Find("UART") >= 0;
}

bool IsInstrumentPort(const SPortInfo& port)
{
    return IsInstrumentFriendlyName(port.m_strFriendlyName) || IsInstrumentFriendlyName(port.m_strBusDescription);
}

int CPortEnumerator::FindDevicePort(CString* pstrFailure)
{
    if (pstrFailure)
        pstrFailure->Empty();
    CPortInfoArray ports;
    try {
        ListSerialPorts(ports, FALSE);
    } catch (const CString& strFailure) {
        if (pstrFailure)
            *pstrFailure = strFailure;
        return -1;
    }
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (!IsInstrumentFriendlyName(ports[i].m_strFriendlyName))
            continue;
        CString strUpper = ports[i].m_strFriendlyName;
        strUpper.MakeUpper();
        int nCom = strUpper.Find("COM");
        if (nCom < 0)
            continue;
        // The first name with a "COM" decides, even when no number follows it.
        int nPort = 0;
        return ReadDecimal(static_cast<const char*>(strUpper) + nCom + 3, nPort) ? nPort : -1;
    }
    return -1;
}
