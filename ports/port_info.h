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
    // Where the device sits on the USB: its bus path on Linux ("1-2.3"), its location path on
    // Windows ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)").
    CString m_strUsbLocation;
    // What the device calls itself on its bus, a USB device's product string: on Windows its
    // bus-reported description (under Windows' own usbser.sys the friendly name is only "USB
    // Serial Device (COMn)"), on Linux its "product" in sysfs.
    CString m_strBusDescription;
};

typedef CArray<SPortInfo> CPortInfoArray;

#endif
