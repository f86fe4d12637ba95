// port_info.h: SPortInfo, one serial port of the machine, and CPortInfoArray, the list of them.
#ifndef PELMORA_PORT_INFO_H
#define PELMORA_PORT_INFO_H

#include "carray.h"
#include "cstring.h"
#include "win32.h"

struct SPortInfo {
    CString m_strDevicePath;    // the path by which CreateFileA opens the port
    CString m_strPortName;      // "COM" and its number, or the device's name elsewhere than on Windows
    CString m_strFriendlyName;  // the name under which the system shows the port's device
    BOOL m_bUsb = FALSE;        // the port belongs to a USB device
    CString m_strDescription;   // the device's description

    // The USB device behind the port, where the system tells it; empty when unknown.
    CString m_strVendorId;      // 4 lower-case hexadecimal digits
    CString m_strProductId;     // 4 lower-case hexadecimal digits
    CString m_strSerialNumber;  // as the device gives it
    CString m_strUsbLocation;   // the bus path, such as "1-2.3"
};

typedef CArray<SPortInfo> CPortInfoArray;

#endif
