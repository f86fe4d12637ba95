// usb_identity.cpp: reading USB ids, Windows device instance IDs and the UTF-16 texts of device properties.
#include "usb_identity.h"

#include <cctype>
#include <vector>

namespace {

// UsbIdOf accepts exactly this length, and the offsets in ReadUsbInstanceId are built from it.
const size_t USB_ID_DIGITS = 4;

// Only the character of strText is raised to upper case, so pszStart must be given in upper case.
// A text that ends before pszStart does is no match.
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
    // An instance ID cut off inside an id gives a shorter piece, which ends here as an empty id.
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

CString TextOfUtf16(const BYTE* pbText, size_t cbText)
{
    const unsigned REPLACEMENT = 0xFFFD;
    std::vector<unsigned> units;
    // An odd last byte is no whole unit and is dropped.
    for (size_t i = 0; i + 1 < cbText; i += 2) {
        const unsigned nUnit = pbText[i] | static_cast<unsigned>(pbText[i + 1]) << 8;
        if (nUnit == 0)
            break;
        units.push_back(nUnit);
    }
    std::string strText;
    for (size_t i = 0; i < units.size(); ++i) {
        unsigned nCode = units[i];
        const bool bHigh = nCode >= 0xD800 && nCode <= 0xDBFF;
        const bool bLowNext = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes the low
        // half, so that the loop does not meet it again as a lone surrogate.
        if (bHigh && bLowNext)
            nCode = 0x10000 + ((nCode - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (nCode >= 0xD800 && nCode <= 0xDFFF)
            nCode = REPLACEMENT;
        if (nCode < 0x80) {
            strText += static_cast<char>(nCode);
        } else if (nCode < 0x800) {
            // The lead byte holds the high bits, each later byte six more: 0xE9 becomes C3 A9.
            strText += static_cast<char>(0xC0 | nCode >> 6);
            strText += static_cast<char>(0x80 | (nCode & 0x3F));
        } else if (nCode < 0x10000) {
            strText += static_cast<char>(0xE0 | nCode >> 12);
            strText += static_cast<char>(0x80 | (nCode >> 6 & 0x3F));
            strText += static_cast<char>(0x80 | (nCode & 0x3F));
        } else {
            strText += static_cast<char>(0xF0 | nCode >> 18);
            strText += static_cast<char>(0x80 | (nCode >> 12 & 0x3F));
            strText += static_cast<char>(0x80 | (nCode >> 6 & 0x3F));
            strText += static_cast<char>(0x80 | (nCode & 0x3F));
        }
    }
    return CString(strText.data(), static_cast<int>(strText.size()));
}

void ReadUsbInstanceId(const std::string& strInstanceId, SPortInfo& port)
{
    // "USB\" "VID_" xxxx "&PID_" xxxx, then "\" or more "&" parts.
    const size_t VID_AT = 4;
    // 4 + 4 + 4 + 5 = 17, so the product id takes 17 to 20 and IDS_END is 21.
    const size_t PID_AT = VID_AT + 4 + USB_ID_DIGITS + 5;
    const size_t IDS_END = PID_AT + USB_ID_DIGITS;
    // Both matches together prove at least PID_AT characters, without which the substr calls below
    // could throw.
    if (!StartsWithNoCase(strInstanceId, 0, "USB\\VID_") || !StartsWithNoCase(strInstanceId, VID_AT + 8, "&PID_"))
        return;
    CString strVendor = UsbIdOf(strInstanceId.substr(VID_AT + 4, USB_ID_DIGITS));
    CString strProduct = UsbIdOf(strInstanceId.substr(PID_AT, USB_ID_DIGITS));
    size_t nSerialStart = strInstanceId.find('\\', IDS_END);
    // A backslash found at or after IDS_END also proves that strInstanceId[IDS_END] exists. The
    // search passes over further "&" parts.
    if (strVendor.IsEmpty() || strProduct.IsEmpty() || nSerialStart == std::string::npos)
        return;
    // Refuses an id that runs on into a fifth digit.
    const char chNext = strInstanceId[IDS_END];
    if (chNext != '\\' && chNext != '&')
        return;
    // The port is written only from here, after every check has passed.
    port.m_strVendorId = strVendor;
    port.m_strProductId = strProduct;
    const std::string strSerial = strInstanceId.substr(nSerialStart + 1);
    port.m_strSerialNumber = strSerial.find('&') == std::string::npos ? strSerial.c_str() : "";
}
