// instrument_path.cpp: the instrument's port elsewhere than on Windows, named by its device path.
#include "port_enumerator.h"

CString CPortEnumerator::FindDevicePath(CString* pstrFailure, const char* pszSysRoot)
{
    if (pstrFailure)
        pstrFailure->Empty();
    CPortInfoArray ports;
    try {
        ListSerialPorts(ports, FALSE, pszSysRoot);
    } catch (const CString& strFailure) {
        if (pstrFailure)
            *pstrFailure = strFailure;
        return CString();
    }
    for (int i = 0; i < ports.GetSize(); ++i)
        if (IsInstrumentPort(ports[i]))
            return ports[i].m_strDevicePath;
    return CString();
}
