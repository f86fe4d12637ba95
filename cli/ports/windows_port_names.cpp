// windows_port_names.cpp: COM port numbers and names, and the reasons of a failed open, on Windows.
#include "windows_port_names.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Reads the spellings of a COM port and words the message for a failed open. ReadPortText sorts a
// text into number, bad number or device name, and PortIdentity builds on it to bring the
// spellings of one port to a single comparable text. OpenFailureText works from the error code and
// system text handed to it, so it does not depend on the last error still being intact.
const size_t LONGEST_NUMBER = 3;

bool IsNumber(const std::string& strText)
{
    return !strText.empty() && strText.find_first_not_of("0123456789") == std::string::npos;
}

bool IsComPrefix(const std::string& strText)
{
    // At least one character must follow the prefix, so a bare "COM" stays a device name.
    return strText.size() > 3 && std::toupper(static_cast<unsigned char>(strText[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(strText[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(strText[2])) == 'M';
}

}  // namespace

PortText ReadPortText(const std::string& strText, DWORD* pdwNumber)
{
    *pdwNumber = 0;
    const std::string strNumber = IsComPrefix(strText) ? strText.substr(3) : strText;
    if (!IsNumber(strNumber))
        return PortText::DeviceName;
    unsigned long ulNumber = std::strtoul(strNumber.c_str(), nullptr, 10);
    // The length counts leading zeros: "007" is port 7, but "0007" is a bad number.
    if (strNumber.size() > LONGEST_NUMBER || ulNumber < 1 || ulNumber > HIGHEST_COM_PORT_NUMBER)
        return PortText::BadNumber;
    *pdwNumber = static_cast<DWORD>(ulNumber);
    return PortText::Number;
}

std::string PortIdentity(const std::string& strName)
{
    // The prefix goes first, then one trailing colon: "\\.\com7:" becomes "com7:", then "com7",
    // and comes out as "COM7".
    std::string strDevice = strName.compare(0, 4, "\\\\.\\") == 0 ? strName.substr(4) : strName;
    if (!strDevice.empty() && strDevice.back() == ':')
        strDevice.pop_back();
    DWORD dwNumber = 0;
    if (ReadPortText(strDevice, &dwNumber) == PortText::Number)
        return "COM" + std::to_string(dwNumber);
    // Bad numbers such as "com300" also get here and are compared as plain names, without regard
    // to case.
    for (char& c : strDevice)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return strDevice;
}

CString OpenFailureText(const CString& strName, DWORD dwError, const char* pszSystemText)
{
    CString strCode;
    strCode.Format(" (Windows error %lu)", static_cast<unsigned long>(dwError));
    const CString strError = "Error: " + strName;
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return strError + " does not exist: nothing is attached under this name." + strCode +
               "\r\nCheck the USB connection, and the port number in the Device Manager's Ports list; --list shows "
               "the serial ports.";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        // Windows opens a COM port for one program at a time, and tells a second one access denied.
        return strError + " is in use: another program holds it open, or access to it is denied." + strCode +
               "\r\nClose that program, or give another port with --port.";
    default:
        break;
    }
    // The system's text brings its own full stop; a null or empty one leaves just a full stop
    // before the code.
    const CString strReason = pszSystemText && *pszSystemText ? CString(": ") + pszSystemText : CString(".");
    return strError + " cannot be opened" + strReason + strCode +
           "\r\nSee the serial ports with --list, and give the instrument's with --port.";
}
