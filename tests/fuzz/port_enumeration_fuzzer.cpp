// port_enumeration_fuzzer.cpp: fuzz target: the port enumeration, the window's and the command
// line's complete one, against a machine inventory built from the input: any Windows version, any
// interfaces with their properties, instance IDs and port names, any registry tree, and failures
// at any call.
//
// Input: the Windows version (one of six), flags (bit 0: skip ports that cannot be opened; bit 1:
// a line answers under \\.\COM1), then the interfaces, the registry keys and values, and the
// failures, each list a count byte and its entries (see the readers below). The complete walk's
// bus-reported descriptions are any UTF-16 code units, lone surrogates and zeros included.
#include "fuzz_support.h"
#include "port_enumerator.h"
#include "virtual_inventory.h"

#include <set>
#include <utility>

using namespace fuzz;

namespace {

const BYTE FLAG_SKIP_UNOPENABLE = 0x01;
const BYTE FLAG_COM1_ATTACHED = 0x02;
const char* const COM1_PATH = "\\\\.\\COM1";
// A record left in the list from before the call: no strategy sets such a USB flag.
const BOOL STALE_USB_FLAG = 2;
const size_t LONGEST_PROPERTY = 255;
const size_t LONGEST_DEVICE_PATH = 256;
// A registry text that fits its 128-byte buffer with its zero.
const size_t LONGEST_REGISTRY_TEXT = 128;
const DEVPROPTYPE DEVPROP_TYPE_STRING_LIST = 0x2012;
const char16_t REPLACEMENT_CHARACTER = 0xFFFD;

struct WindowsVersion {
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwPlatform;
};
const WindowsVersion VERSIONS[] = {
    {10, 0, VER_PLATFORM_WIN32_NT}, {5, 0, VER_PLATFORM_WIN32_NT}, {6, 1, VER_PLATFORM_WIN32_NT},
    {4, 0, VER_PLATFORM_WIN32_NT},  {3, 51, VER_PLATFORM_WIN32_NT}, {4, 10, VER_PLATFORM_WIN32_WINDOWS},
};

const char* const KEY_NAMES[] = {"Enum", "USBPORTS", "*PNP0501", "*PNP0500", "*pnp0501", "BIOS",
                                 "Root", "0000",     "0001",     "FTDIBUS",  "usbports", "ACPI"};
const char* const VALUE_NAMES[] = {"PORTNAME", "FRIENDLYNAME", "PortName", "DeviceDesc"};

const vplat::InventoryCall CALLS[] = {
    vplat::InventoryCall::GetVersionEx,          vplat::InventoryCall::GetClassDevs,
    vplat::InventoryCall::EnumDeviceInterfaces,  vplat::InventoryCall::GetDeviceInterfaceDetail,
    vplat::InventoryCall::GetDeviceRegistryProperty, vplat::InventoryCall::DestroyDeviceInfoList,
    vplat::InventoryCall::RegOpenKeyEx,          vplat::InventoryCall::RegEnumKeyEx,
    vplat::InventoryCall::RegQueryValueEx,       vplat::InventoryCall::RegCloseKey,
    vplat::InventoryCall::GetDeviceInstanceId,   vplat::InventoryCall::OpenDevRegKey,
    vplat::InventoryCall::GetDeviceProperty,
};
const DWORD ERRORS[] = {ERROR_GEN_FAILURE,    ERROR_ACCESS_DENIED,       ERROR_FILE_NOT_FOUND,
                        ERROR_MORE_DATA,      ERROR_INSUFFICIENT_BUFFER, ERROR_NO_MORE_ITEMS};

template <typename T, size_t N>
const T& Pick(const T (&table)[N], BYTE bySelector)
{
    return table[bySelector % N];
}

std::string AsRead(const std::string& strText)
{
    return strText.substr(0, strText.find('\0'));
}

// An interface: a flags byte (bits 0-2: friendly name, description, location present; bit 3: not
// present; bit 4: a path 250 characters longer; bit 5: properties 200 characters longer; bit 6: an
// instance ID and a port name follow; bit 7: the instance ID begins USB\VID_0483&PID_5740\), then
// the path and the three properties, each a length byte and its bytes, then the instance ID and
// the port name alike.
vplat::ComPortInterface ReadInterface(InputReader& in)
{
    BYTE byFlags = in.Byte();
    auto Text = [&](bool bLonger, size_t nMore) {
        std::string strText = in.Bytes(in.Byte());
        return bLonger ? strText + std::string(nMore, 'x') : strText;
    };
    vplat::ComPortInterface iface;
    iface.bPresent = !(byFlags & 0x08);
    iface.strDevicePath = Text(byFlags & 0x10, 250);
    std::string strFriendly = Text(byFlags & 0x20, 200);
    std::string strDescription = Text(byFlags & 0x20, 200);
    std::string strLocation = Text(byFlags & 0x20, 200);
    if (byFlags & 0x01)
        iface.friendlyName = strFriendly;
    if (byFlags & 0x02)
        iface.deviceDesc = strDescription;
    if (byFlags & 0x04)
        iface.locationInformation = strLocation;
    if (byFlags & 0x40) {
        const std::string strInstance = in.Bytes(in.Byte());
        iface.instanceId = (byFlags & 0x80 ? "USB\\VID_0483&PID_5740\\" : "") + strInstance;
        iface.portName = in.Bytes(in.Byte());
        // The bus-reported description: a count byte (0: none) and as many code units, two bytes
        // each, little-endian; the count's top bit makes the property a string list, no string.
        const BYTE byUnits = in.Byte();
        const std::string strUnits = in.Bytes(static_cast<size_t>(byUnits & 0x7F) * 2);
        if (byUnits != 0) {
            std::u16string units;
            for (size_t i = 0; i + 1 < strUnits.size(); i += 2)
                units += static_cast<char16_t>(static_cast<BYTE>(strUnits[i]) | static_cast<BYTE>(strUnits[i + 1]) << 8);
            iface.busReportedDesc = units;
            iface.busReportedDescType = byUnits & 0x80 ? DEVPROP_TYPE_STRING_LIST : DEVPROP_TYPE_STRING;
        }
    }
    return iface;
}

// A key name: one of KEY_NAMES, or (selector 12 and up) a name from the input, which bit 7 of the
// selector makes 130 characters longer.
std::string ReadKeyName(InputReader& in)
{
    BYTE bySelector = in.Byte();
    if ((bySelector & 0x7F) < sizeof KEY_NAMES / sizeof KEY_NAMES[0])
        return KEY_NAMES[bySelector & 0x7F];
    std::string strName = in.Bytes(in.Byte() % 16);
    for (char& c : strName)
        if (c == '\\' || c == '\0')
            c = '_';
    if (strName.empty())
        strName = "_";
    return bySelector & 0x80 ? strName + std::string(130, 'k') : strName;
}

// A registry entry: a kind byte (bits 0-1: path depth less one; bits 2-3: a key only, or a value
// named by VALUE_NAMES; bit 4: the text stored without its terminating zero; bit 5: 130 characters
// longer), the path's names, and for a value its text (a length byte and its bytes).
void ReadRegistryEntry(InputReader& in)
{
    BYTE byKind = in.Byte();
    std::string strPath;
    for (int i = 0; i <= (byKind & 3); ++i)
        strPath += (i ? "\\" : "") + ReadKeyName(in);
    int nValue = byKind >> 2 & 3;
    if (nValue == 0) {
        vplat::AddRegistryKey(strPath);
        return;
    }
    std::string strText = in.Bytes(in.Byte());
    if (byKind & 0x20)
        strText += std::string(130, 'v');
    if (!(byKind & 0x10))
        strText += '\0';
    vplat::SetRegistryValue(strPath, VALUE_NAMES[nValue - 1 + (byKind >> 6 & 1)], strText);
}

bool IsLowerHex(const std::string& strText)
{
    if (strText.empty())
        return false;
    for (char c : strText)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool IsKnownFailure(const std::string& strMessage)
{
    static const char* const WITH_ERROR[] = {"Could not get OS version. (err=", "SetupDiGetClassDevs failed. (err=",
                                             "SetupDiEnumDeviceInterfaces failed. (err=",
                                             "SetupDiGetDeviceInterfaceDetail failed. (err="};
    for (const char* pszStart : WITH_ERROR) {
        std::string strStart(pszStart);
        if (strMessage.compare(0, strStart.size(), strStart) == 0 && strMessage.size() > strStart.size() + 1 &&
            strMessage.back() == ')')
            return IsLowerHex(strMessage.substr(strStart.size(), strMessage.size() - strStart.size() - 1));
    }
    return strMessage == "Could not read from HKLM\\Enum" || strMessage.compare(0, 30, "Could not read from HKLM\\Enum\\") == 0;
}

struct Expected {
    bool bFails = false;
    std::vector<SPortInfo> ports;
    std::vector<std::u16string> busDescriptions;  // of each record of the complete walk, as code units
};

// What a description read as UTF-16 stands for: the units up to the first zero, each surrogate
// without its partner taken as U+FFFD.
std::u16string AsReadUnits(const std::u16string& units)
{
    std::u16string read = units.substr(0, units.find(u'\0'));
    for (size_t i = 0; i < read.size(); ++i) {
        const bool bHigh = read[i] >= 0xD800 && read[i] <= 0xDBFF;
        const bool bLow = read[i] >= 0xDC00 && read[i] <= 0xDFFF;
        if (bHigh && i + 1 < read.size() && read[i + 1] >= 0xDC00 && read[i + 1] <= 0xDFFF)
            ++i;
        else if (bHigh || bLow)
            read[i] = REPLACEMENT_CHARACTER;
    }
    return read;
}

// The UTF-16 code units of a text that must be valid UTF-8.
std::u16string UnitsOfUtf8(const std::string& strText)
{
    std::u16string units;
    for (size_t i = 0; i < strText.size();) {
        unsigned long ulCode = 0;
        const size_t nLength = Utf8Length(strText, i, &ulCode);
        Require(nLength > 0, "a bus-reported description is valid UTF-8");
        if (ulCode >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((ulCode - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((ulCode - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(ulCode);
        }
        i += nLength;
    }
    return units;
}

// With no failure injected, the interface strategy lists exactly the present interfaces whose
// friendly name and description fit; the window's walk fails at the first present one whose path
// does not fit, the complete walk (bInFull) takes any path and names each port by its hardware key.
Expected ExpectedFromInterfaces(const std::vector<vplat::ComPortInterface>& interfaces, bool bSkip, bool bCom1,
                                bool bInFull)
{
    Expected expected;
    for (const vplat::ComPortInterface& iface : interfaces) {
        if (!iface.bPresent)
            continue;
        if (iface.strDevicePath.size() > LONGEST_DEVICE_PATH && !bInFull) {
            expected.bFails = true;
            return expected;
        }
        auto Fits = [](const std::optional<std::string>& property) {
            return property && property->size() <= LONGEST_PROPERTY;
        };
        if (!Fits(iface.friendlyName) || !Fits(iface.deviceDesc))
            continue;
        std::string strPath = AsRead(iface.strDevicePath);
        if (bSkip && !(bCom1 && strPath == COM1_PATH))
            continue;
        SPortInfo port;
        port.m_strDevicePath = strPath.c_str();
        std::string strPortName;
        if (bInFull && iface.portName && iface.portName->size() < LONGEST_REGISTRY_TEXT)
            strPortName = AsRead(*iface.portName);
        port.m_strPortName = strPortName.c_str();
        std::string strFriendly = AsRead(*iface.friendlyName);
        if (strFriendly.empty())
            strFriendly = strPortName;
        std::string strDescription = AsRead(*iface.deviceDesc);
        port.m_strFriendlyName = strFriendly.c_str();
        port.m_strDescription = (strDescription.empty() ? DescriptionFrom(strFriendly) : strDescription).c_str();
        port.m_bUsb = Fits(iface.locationInformation) && AsRead(*iface.locationInformation).compare(0, 3, "USB") == 0;
        const bool bBusDescription =
            bInFull && iface.busReportedDesc && iface.busReportedDescType == DEVPROP_TYPE_STRING;
        expected.busDescriptions.push_back(bBusDescription ? AsReadUnits(*iface.busReportedDesc) : u"");
        expected.ports.push_back(port);
    }
    return expected;
}

void RequireSame(const CPortInfoArray& ports, const std::vector<SPortInfo>& expected)
{
    Require(ports.GetSize() == static_cast<int>(expected.size()), "the list holds the records expected");
    for (size_t i = 0; i < expected.size(); ++i) {
        const SPortInfo& port = ports[static_cast<int>(i)];
        Require(port.m_strDevicePath == expected[i].m_strDevicePath, "a record holds its device path");
        Require(port.m_strPortName == expected[i].m_strPortName, "a record holds its port name");
        Require(port.m_strFriendlyName == expected[i].m_strFriendlyName, "a record holds its friendly name");
        Require(port.m_strDescription == expected[i].m_strDescription, "a record holds its description");
        Require(port.m_bUsb == expected[i].m_bUsb, "a record tells whether it is a USB port");
    }
}

bool IsUsbId(const CString& strId)
{
    return strId.IsEmpty() || (strId.GetLength() == 4 && IsLowerHex(TextOf(strId)));
}

// Only the interface strategy reads USB identities, from instance IDs of the form
// USB\VID_xxxx&PID_xxxx\SERIAL; a serial made up by Windows holds '&' and is not one.
void CheckUsbIdentity(const CPortInfoArray& ports, bool bByInterface, bool bInFull)
{
    for (int i = 0; i < ports.GetSize(); ++i) {
        const SPortInfo& port = ports[i];
        Require(IsUsbId(port.m_strVendorId) && IsUsbId(port.m_strProductId), "USB ids are 4 lower-case hex digits");
        Require(port.m_strVendorId.IsEmpty() == port.m_strProductId.IsEmpty(), "the USB ids come together");
        Require(port.m_strSerialNumber.IsEmpty() || !port.m_strVendorId.IsEmpty(), "a serial number comes with ids");
        Require(port.m_strSerialNumber.Find('&') < 0, "an instance name made up by Windows is no serial number");
        Require(bByInterface || port.m_strVendorId.IsEmpty(), "the older strategies give no USB identity");
        Require(port.m_strUsbLocation.IsEmpty() || (bInFull && port.m_strUsbLocation.Find("#USBROOT(") >= 0),
                "only the complete walk gives a USB location, a path through a USB root hub");
        Require(port.m_strBusDescription.IsEmpty() || bInFull, "only the complete walk reads the bus description");
        UnitsOfUtf8(TextOf(port.m_strBusDescription));
    }
}

void CheckStrategy(const WindowsVersion& version, const CPortInfoArray& ports, bool bSkip, bool bCom1)
{
    for (int i = 0; i < ports.GetSize(); ++i) {
        const SPortInfo& port = ports[i];
        Require(port.m_bUsb == FALSE || port.m_bUsb == TRUE, "the list is emptied first; the USB flag is a truth value");
        Require(!port.m_strFriendlyName.IsEmpty() || port.m_strPortName.IsEmpty(), "an empty friendly name takes the port name");
        Require(!port.m_strDescription.IsEmpty() || port.m_strFriendlyName.IsEmpty(), "an empty description is completed");
        if (version.dwMajor >= 5) {
            Require(port.m_strPortName.IsEmpty(), "the window's walk of the device interfaces gives no port name");
            continue;
        }
        Require(port.m_strDevicePath == "\\\\.\\" + port.m_strPortName, "the device path is \\\\.\\ and the port name");
        for (int j = 0; j < i; ++j)
            Require(ports[j].m_strPortName != port.m_strPortName, "each port name stands in the list once");
        if (version.dwPlatform == VER_PLATFORM_WIN32_WINDOWS) {
            Require(TextOf(port.m_strDescription) == DescriptionFrom(TextOf(port.m_strFriendlyName)),
                    "the Enum key gives no description: it is completed from the friendly name");
        }
    }
    if (version.dwMajor < 5 && version.dwPlatform == VER_PLATFORM_WIN32_NT) {
        std::vector<SPortInfo> expected;
        for (int n = 1; n <= 16; ++n) {
            SPortInfo port;
            port.m_strPortName.Format("COM%d", n);
            port.m_strDevicePath = "\\\\.\\" + port.m_strPortName;
            port.m_strFriendlyName = port.m_strDescription = port.m_strPortName;
            if (!bSkip || (bCom1 && n == 1))
                expected.push_back(port);
        }
        RequireSame(ports, expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    InputReader in(pData, nSize);
    const WindowsVersion& version = Pick(VERSIONS, in.Byte());
    BYTE byFlags = in.Byte();
    bool bSkip = byFlags & FLAG_SKIP_UNOPENABLE;
    bool bCom1 = byFlags & FLAG_COM1_ATTACHED;

    vplat::Reset();
    vplat::ResetInventory();
    vplat::SetWindowsVersion(version.dwMajor, version.dwMinor, version.dwPlatform);
    vplat::ScriptedPeer com1;
    if (bCom1)
        vplat::Attach(COM1_PATH, &com1);

    std::vector<vplat::ComPortInterface> interfaces;
    for (int n = in.Byte() & 7; n > 0; --n) {
        interfaces.push_back(ReadInterface(in));
        vplat::AddComPortInterface(interfaces.back());
    }
    for (int n = in.Byte() & 15; n > 0; --n)
        ReadRegistryEntry(in);
    std::set<std::pair<int, int>> failures;
    for (int n = in.Byte() & 3; n > 0; --n) {
        int nCall = in.Byte() % (sizeof CALLS / sizeof CALLS[0]);
        int nUse = in.Byte() % 16 + 1;
        vplat::FailInventoryCall(CALLS[nCall], nUse, Pick(ERRORS, in.Byte()));
        failures.insert(std::make_pair(nCall, nUse));
    }

    CPortInfoArray ports;
    SPortInfo stale;
    stale.m_bUsb = STALE_USB_FLAG;
    ports.Add(stale);
    CPortEnumerator enumerator;
    bool bFailed = false;
    try {
        int nCount = enumerator.ListSerialPorts(ports, bSkip);
        Require(nCount == ports.GetSize(), "ListSerialPorts gives the number of records");
    } catch (const CString& strFailure) {
        bFailed = true;
        if (!IsKnownFailure(TextOf(strFailure)))
            Fail("unknown enumeration failure: " + TextOf(strFailure));
    }

    // A release that the inventory refuses leaves its handle open; nothing else may.
    auto Refused = [&](vplat::InventoryCall call) {
        int nRefused = 0;
        for (const auto& failure : failures)
            if (CALLS[failure.first] == call && failure.second <= vplat::InventoryCallCount(call))
                ++nRefused;
        return nRefused;
    };
    auto RequireReleased = [&]() {
        Require(vplat::OpenDeviceSets() == Refused(vplat::InventoryCall::DestroyDeviceInfoList),
                "every device set is released");
        Require(vplat::OpenRegistryKeys() == Refused(vplat::InventoryCall::RegCloseKey), "every registry key is closed");
        Require(vplat::InvalidHandleUses() == 0, "no handle is used once released");
        Require(vplat::OpenHandles() == 0, "the open test closes every port it opens");
    };
    RequireReleased();

    if (!bFailed) {
        CheckStrategy(version, ports, bSkip, bCom1);
        CheckUsbIdentity(ports, version.dwMajor >= 5, false);
    }
    if (failures.empty() && version.dwMajor >= 5) {
        Expected expected = ExpectedFromInterfaces(interfaces, bSkip, bCom1, false);
        Require(bFailed == expected.bFails, "the interface walk fails exactly at a device path that does not fit");
        if (!bFailed)
            RequireSame(ports, expected.ports);
    }

    // The command line's complete listing of the same machine, after whatever the failures left.
    bool bFailedInFull = false;
    try {
        int nCount = enumerator.ListSerialPortsInFull(ports);
        Require(nCount == ports.GetSize(), "ListSerialPortsInFull gives the number of records");
    } catch (const CString& strFailure) {
        bFailedInFull = true;
        if (!IsKnownFailure(TextOf(strFailure)))
            Fail("unknown enumeration failure: " + TextOf(strFailure));
    }
    RequireReleased();
    if (!bFailedInFull)
        CheckUsbIdentity(ports, version.dwMajor >= 5, true);
    if (failures.empty() && version.dwMajor >= 5) {
        Require(!bFailedInFull, "the complete walk fails at no device");
        const Expected expected = ExpectedFromInterfaces(interfaces, false, bCom1, true);
        RequireSame(ports, expected.ports);
        for (int i = 0; i < ports.GetSize(); ++i)
            Require(UnitsOfUtf8(TextOf(ports[i].m_strBusDescription)) == expected.busDescriptions[static_cast<size_t>(i)],
                    "the bus description is the text of its code units, a lone surrogate as U+FFFD");
    }

    CString strFailure;
    enumerator.FindDevicePort(&strFailure);
    RequireReleased();
    return 0;
}
