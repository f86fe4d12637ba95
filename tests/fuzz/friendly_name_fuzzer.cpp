// friendly_name_fuzzer.cpp: fuzz target: the rule that recognises the instrument by its friendly
// name, the port number read from it, and the completion of names (any friendly name and
// description).
//
// Input: a flags byte (bit 0: the interface has a friendly name; bit 1: a description; bit 2: a
// second interface follows, whose friendly name is the first one's description; bit 3: the friendly
// name is 200 characters longer than given), then the friendly name, the description and a port
// name, each a length byte and its bytes.
#include "fuzz_support.h"
#include "name_completion.h"
#include "port_enumerator.h"
#include "virtual_inventory.h"

#include <algorithm>
#include <climits>

using namespace fuzz;

namespace {

const BYTE FLAG_FRIENDLY_NAME = 0x01;
const BYTE FLAG_DESCRIPTION = 0x02;
const BYTE FLAG_SECOND_INTERFACE = 0x04;
const BYTE FLAG_LONGER_FRIENDLY_NAME = 0x08;
// A property is read into 256 bytes, its terminating zero included.
const size_t LONGEST_PROPERTY = 255;

std::string Upper(std::string strText)
{
    for (char& c : strText)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return strText;
}

bool ShowsInstrument(const std::string& strName)
{
    std::string strUpper = Upper(strName);
    return strUpper.find("ZR614") != std::string::npos && strUpper.find("USB") != std::string::npos &&
           strUpper.find("UART") != std::string::npos;
}

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number after the first "COM" as "%d" reads it, beyond the range of int held at its ends; -1
// when no number stands there.
int PortNumberIn(const std::string& strName)
{
    std::string strUpper = Upper(strName);
    size_t nAt = strUpper.find("COM");
    if (nAt == std::string::npos)
        return -1;
    const char* p = strUpper.c_str() + nAt + 3;
    while (IsSpace(*p))
        ++p;
    bool bNegative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return -1;
    long long nValue = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        nValue = std::min<long long>(nValue * 10 + (*p - '0'), static_cast<long long>(INT_MAX) + 1);
    if (bNegative)
        return nValue > INT_MAX ? INT_MIN : static_cast<int>(-nValue);
    return nValue > INT_MAX ? INT_MAX : static_cast<int>(nValue);
}

// What the record of an interface holds: the property up to its first zero.
std::string AsRead(const std::string& strProperty)
{
    return strProperty.substr(0, strProperty.find('\0'));
}

void CheckCompletion(const std::string& strFriendly, const std::string& strDescription, const std::string& strPortName)
{
    CPortInfoArray ports;
    SPortInfo port;
    port.m_strPortName = CString(strPortName.data(), static_cast<int>(strPortName.size()));
    port.m_strFriendlyName = CString(strFriendly.data(), static_cast<int>(strFriendly.size()));
    port.m_strDescription = CString(strDescription.data(), static_cast<int>(strDescription.size()));
    ports.Add(port);
    CompletePortNames(ports, FALSE);
    Require(ports.GetSize() == 1, "completion without the open test keeps every record");
    std::string strFriendlyAfter = strFriendly.empty() ? strPortName : strFriendly;
    Require(TextOf(ports[0].m_strFriendlyName) == strFriendlyAfter, "an empty friendly name takes the port name");
    std::string strDescriptionAfter = strDescription.empty() ? DescriptionFrom(strFriendlyAfter) : strDescription;
    Require(TextOf(ports[0].m_strDescription) == strDescriptionAfter,
            "an empty description takes the friendly name, cut before a closing \" (...)\"");
}

void CheckFindDevicePort(BYTE byFlags, const std::string& strFriendly, const std::string& strDescription)
{
    vplat::Reset();
    vplat::ResetInventory();
    std::vector<std::string> listed;
    auto Add = [&](const std::string& strPath, bool bHasFriendly, const std::string& strName, bool bHasDescription,
                   const std::string& strDesc) {
        vplat::ComPortInterface iface;
        iface.strDevicePath = strPath;
        if (bHasFriendly)
            iface.friendlyName = strName;
        if (bHasDescription)
            iface.deviceDesc = strDesc;
        vplat::AddComPortInterface(iface);
        if (bHasFriendly && bHasDescription && strName.size() <= LONGEST_PROPERTY && strDesc.size() <= LONGEST_PROPERTY)
            listed.push_back(AsRead(strName));
    };
    Add("\\\\?\\usb#vid_0403&pid_6015#1", byFlags & FLAG_FRIENDLY_NAME, strFriendly, byFlags & FLAG_DESCRIPTION,
        strDescription);
    if (byFlags & FLAG_SECOND_INTERFACE)
        Add("\\\\?\\usb#vid_0403&pid_6015#2", true, strDescription, true, strFriendly);

    int nExpected = -1;
    for (const std::string& strName : listed) {
        if (ShowsInstrument(strName) && Upper(strName).find("COM") != std::string::npos) {
            nExpected = PortNumberIn(strName);
            break;
        }
    }
    CPortEnumerator enumerator;
    CString strFailure("not emptied");
    int nFound = enumerator.FindDevicePort(&strFailure);
    Require(strFailure.IsEmpty(), "an enumeration that does not fail reports no failure");
    Require(nFound == nExpected, "the first listed name with ZR614, USB, UART and COM gives the number after COM");
    Require(vplat::OpenDeviceSets() == 0 && vplat::OpenRegistryKeys() == 0, "the enumeration releases what it took");
    Require(vplat::InvalidHandleUses() == 0, "the enumeration uses only handles that are open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    InputReader in(pData, nSize);
    BYTE byFlags = in.Byte();
    std::string strFriendly = in.Bytes(in.Byte());
    if (byFlags & FLAG_LONGER_FRIENDLY_NAME)
        strFriendly += std::string(200, 'x');
    std::string strDescription = in.Bytes(in.Byte());
    std::string strPortName = in.Bytes(in.Byte());

    CString strName(strFriendly.data(), static_cast<int>(strFriendly.size()));
    Require(IsInstrumentFriendlyName(strName) == ShowsInstrument(strFriendly),
            "the instrument's name holds ZR614, USB and UART in any letter case");
    CheckCompletion(strFriendly, strDescription, strPortName);
    CheckFindDevicePort(byFlags, strFriendly, strDescription);
    return 0;
}
