// usb_identity.h: the USB vendor id, product id, serial number and product string of a port, read from the texts the system gives.
#ifndef PELMORA_USB_IDENTITY_H
#define PELMORA_USB_IDENTITY_H

#include "port_info.h"

#include <string>

// The id as 4 lower-case hexadecimal digits; empty unless strText is 4 hexadecimal digits.
CString UsbIdOf(const std::string& strText);

// Fills the vendor id, product id and serial number of port from a Windows device instance ID,
// USB\VID_xxxx&PID_xxxx\SERIAL (more "&" parts may follow the product id). Leaves port as it was
// when the ID is not of that form; a last part holding '&' is an instance name that Windows made
// up for a device without a serial number, so the serial number stays empty.
void ReadUsbInstanceId(const std::string& strInstanceId, SPortInfo& port);

// The text of a UTF-16 string as Windows gives a device property, little-endian code units up
// to the first zero unit or the end of cbText bytes, in UTF-8. A surrogate without its partner
// gives U+FFFD, the replacement character.
CString TextOfUtf16(const BYTE* pbText, size_t cbText);

#endif
