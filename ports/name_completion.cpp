// name_completion.cpp: the test open of each listed port and the completion of its display names.
#include "name_completion.h"

namespace {

bool CanOpen(const CString& strDevicePath)
{
    HANDLE hPort = CreateFileA(strDevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hPort);
    return true;
}

// "USB Serial Port (COM3)" describes itself as "USB Serial Port"; a name whose first ")" is not its
// end, or that begins with its " (", stays whole.
CString DescriptionFrom(const CString& strFriendlyName)
{
    int nOpen = strFriendlyName.Find(" (");
    int nClose = strFriendlyName.Find(')');
    if (nOpen > 0 && nClose == strFriendlyName.GetLength() - 1)
        return strFriendlyName.Left(nOpen);
    return strFriendlyName;
}

}  // namespace

void CompletePortNames(CPortInfoArray& ports, BOOL bSkipUnopenable)
{
    int i = 0;
    while (i < ports.GetSize()) {
        SPortInfo& port = ports[i];
        if (bSkipUnopenable && !CanOpen(port.m_strDevicePath)) {
            ports.RemoveAt(i);
            continue;
        }
        if (port.m_strFriendlyName.IsEmpty())
            port.m_strFriendlyName = port.m_strPortName;
        if (port.m_strDescription.IsEmpty())
            port.m_strDescription = DescriptionFrom(port.m_strFriendlyName);
        ++i;
    }
}
