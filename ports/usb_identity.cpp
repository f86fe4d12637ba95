// usb_identity.cpp: reading USB ids and Windows device instance IDs.
#include "usb_identity.h"

#include <cctype>

namespace {

const size_t USB_ID_DIGITS = 4;

// pszStart must be in upper case, since only strText is folded; a text that ends before pszStart
// does is no match.
bool StartsWithNoCase(const std::string& strText, size_t nAt, const char* pszStart)
{
    for (size_t i = 0; pszStart[i]; ++i) {
        if (nAt + i >= strText.size() ||
            std::toupper(static_cast<unsigned char>(strText[nAt + i])) != static_cast<unsigned char>(pszStart[i]))
            return false;
    }
    return true;
}

}  // namespace

CString UsbIdOf(const std::string& strText)
{
    if (strText.size() != USB_ID_DIGITS)
        return CString();
    std::string strId;
    for (char c : strText) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return CString();
        strId += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return strId.c_str();
}

void ReadUsbInstanceId(const std::string& strInstanceId, SPortInfo& port)
{
    // "USB\" "VID_" xxxx "&PID_" xxxx, then "\" or more "&" parts.
    const size_t VID_AT = 4;
    // The vendor digits start at 8 and "&PID_" at 12, so the product digits start at 17 and
    // IDS_END is 21.
    const size_t PID_AT = VID_AT + 4 + USB_ID_DIGITS + 5;
    const size_t IDS_END = PID_AT + USB_ID_DIGITS;
    if (!StartsWithNoCase(strInstanceId, 0, "USB\\VID_") || !StartsWithNoCase(strInstanceId, VID_AT + 8, "&PID_"))
        return;
    // The "&PID_" match guarantees 17 characters, so neither substr can throw; digits cut short by
    // the end give an empty id.
    CString strVendor = UsbIdOf(strInstanceId.substr(VID_AT + 4, USB_ID_DIGITS));
    CString strProduct = UsbIdOf(strInstanceId.substr(PID_AT, USB_ID_DIGITS));
    size_t nSerialStart = strInstanceId.find('\\', IDS_END);
    if (strVendor.IsEmpty() || strProduct.IsEmpty() || nSerialStart == std::string::npos)
        return;
    // The backslash found at or after IDS_END proves that this index exists. A fifth digit, as in
    // "PID_60011\", is refused here.
    const char chNext = strInstanceId[IDS_END];
    if (chNext != '\\' && chNext != '&')
        return;
    // Nothing is written to port before every check has passed, so a refused ID cannot leave it
    // half filled.
    port.m_strVendorId = strVendor;
    port.m_strProductId = strProduct;
    const std::string strSerial = strInstanceId.substr(nSerialStart + 1);
    port.m_strSerialNumber = strSerial.find('&') == std::string::npos ? strSerial.c_str() : "";
}
