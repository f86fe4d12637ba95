// list_windows.cpp: ListSerialPorts on Windows and its three strategies: device interfaces (the window's walk and the complete one, which also reads the bus-reported description), probe names, the Enum key.
#include "name_completion.h"
#include "port_enumerator.h"
#include "usb_identity.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// GUID_DEVINTERFACE_COMPORT, the device interface class of COM ports, defined here so that no
// GUID library or initguid.h is needed.
const GUID COMPORT_INTERFACE_CLASS = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// DEVPKEY_Device_BusReportedDeviceDesc, what a device calls itself on its bus, defined here for the
// same reason.
const DEVPROPKEY BUS_REPORTED_DESCRIPTION = {{0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}},
                                             4};

// Room for a device path of 256 characters and its zero after the detail record's size field.
const DWORD DETAIL_BUFFER_SIZE = 261;
// The complete walk takes paths and instance IDs of any length the system gives, up to this.
const DWORD LONGEST_DETAIL = 32768;
const DWORD PROPERTY_BUFFER_SIZE = 256;
const DWORD REGISTRY_TEXT_SIZE = 128;

const char DEVICE_PATH_PREFIX[] = "\\\\.\\";

// Text that Windows returns need not end in a zero (a REG_SZ value may lack it): it ends at the
// first zero or at the size the call gave, whichever comes first.
CString TextOf(const char* pch, size_t cbMax)
{
    const void* pZero = std::memchr(pch, '\0', cbMax);
    size_t cch = pZero ? static_cast<size_t>(static_cast<const char*>(pZero) - pch) : cbMax;
    return CString(pch, static_cast<int>(cch));
}

// Releases a device set however the walk over it ends.
class CDeviceSet {
public:
    explicit CDeviceSet(HDEVINFO hSet) : m_hSet(hSet) {}
    ~CDeviceSet() { SetupDiDestroyDeviceInfoList(m_hSet); }
    CDeviceSet(const CDeviceSet&) = delete;
    CDeviceSet& operator=(const CDeviceSet&) = delete;

private:
    HDEVINFO m_hSet;
};

// Closes a registry key however the routine that opened it is left.
class COpenKey {
public:
    explicit COpenKey(HKEY hKey) : m_hKey(hKey) {}
    ~COpenKey() { RegCloseKey(m_hKey); }
    COpenKey(const COpenKey&) = delete;
    COpenKey& operator=(const COpenKey&) = delete;
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey;
};

HKEY OpenKeyOrFail(HKEY hParent, const char* pszName, const CString& strFailure)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(hParent, pszName, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        throw strFailure;
    return hKey;
}

// Any error, a name of 128 characters or more included, ends the walk of that level.
bool EnumSubkey(HKEY hKey, DWORD dwIndex, CString& strName)
{
    char achName[REGISTRY_TEXT_SIZE];
    DWORD cchName = REGISTRY_TEXT_SIZE;
    if (RegEnumKeyExA(hKey, dwIndex, achName, &cchName, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    strName = TextOf(achName, cchName < REGISTRY_TEXT_SIZE ? cchName : REGISTRY_TEXT_SIZE);
    return true;
}

// Leaves strText as it was when the value cannot be read or does not fit.
bool QueryText(HKEY hKey, const char* pszValue, CString& strText)
{
    char achText[REGISTRY_TEXT_SIZE];
    DWORD cbText = REGISTRY_TEXT_SIZE;
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(achText), &cbText) != ERROR_SUCCESS)
        return false;
    strText = TextOf(achText, cbText < REGISTRY_TEXT_SIZE ? cbText : REGISTRY_TEXT_SIZE);
    return true;
}

// A property that is absent or longer than the buffer leaves strText as it was.
bool ReadProperty(HDEVINFO hSet, SP_DEVINFO_DATA& devInfo, DWORD dwProperty, CString& strText)
{
    char achText[PROPERTY_BUFFER_SIZE];
    if (!SetupDiGetDeviceRegistryPropertyA(hSet, &devInfo, dwProperty, nullptr, reinterpret_cast<BYTE*>(achText),
                                           PROPERTY_BUFFER_SIZE, nullptr))
        return false;
    strText = TextOf(achText, PROPERTY_BUFFER_SIZE);
    return true;
}

// Each port name stands in the list once, where it was first found, with the data read last.
void StoreByPortName(CPortInfoArray& ports, const SPortInfo& port)
{
    for (int i = 0; i < ports.GetSize(); ++i) {
        if (ports[i].m_strPortName == port.m_strPortName) {
            ports[i] = port;
            return;
        }
    }
    ports.Add(port);
}

// The device path of an interface. The window's walk reads every path into the one buffer of
// DETAIL_BUFFER_SIZE bytes, and a path that does not fit fails the whole listing; the complete walk
// asks for the size that each path needs, and passes over (false) a device whose path it cannot read.
bool ReadDevicePath(HDEVINFO hSet, SP_DEVICE_INTERFACE_DATA& interfaceData, SP_DEVINFO_DATA& devInfo, bool bComplete,
                    std::vector<BYTE>& abDetail, CString& strPath)
{
    const size_t cbPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    if (bComplete) {
        DWORD cbRequired = 0;
        if (SetupDiGetDeviceInterfaceDetailA(hSet, &interfaceData, nullptr, 0, &cbRequired, nullptr) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbRequired <= cbPathOffset || cbRequired > LONGEST_DETAIL)
            return false;
        abDetail.assign(cbRequired, 0);
    }
    SP_DEVICE_INTERFACE_DETAIL_DATA_A* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(abDetail.data());
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    const DWORD cbDetail = static_cast<DWORD>(abDetail.size());
    if (!SetupDiGetDeviceInterfaceDetailA(hSet, &interfaceData, pDetail, cbDetail, nullptr, &devInfo)) {
        if (bComplete)
            return false;
        DWORD dwError = GetLastError();
        CString strFailure;
        strFailure.Format("SetupDiGetDeviceInterfaceDetail failed. (err=%lx)", static_cast<unsigned long>(dwError));
        throw strFailure;
    }
    strPath = TextOf(reinterpret_cast<const char*>(abDetail.data()) + cbPathOffset, cbDetail - cbPathOffset);
    return true;
}

// The vendor id, product id and serial number from the device instance ID, when it is a USB one.
void ReadUsbIdentity(HDEVINFO hSet, SP_DEVINFO_DATA& devInfo, SPortInfo& port)
{
    DWORD cchRequired = 0;
    if (SetupDiGetDeviceInstanceIdA(hSet, &devInfo, nullptr, 0, &cchRequired) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || cchRequired == 0 || cchRequired > LONGEST_DETAIL)
        return;
    std::vector<char> achId(cchRequired);
    if (!SetupDiGetDeviceInstanceIdA(hSet, &devInfo, achId.data(), cchRequired, nullptr))
        return;
    ReadUsbInstanceId(static_cast<const char*>(TextOf(achId.data(), cchRequired)), port);
}

// The port's COM name as its driver keeps it, "PortName" in the device's hardware key.
void ReadPortName(HDEVINFO hSet, SP_DEVINFO_DATA& devInfo, CString& strPortName)
{
    HKEY hKey = SetupDiOpenDevRegKey(hSet, &devInfo, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (hKey == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE))
        return;
    COpenKey hardwareKey(hKey);
    QueryText(hardwareKey.Get(), "PortName", strPortName);
}

// Where a USB device sits, from its first location path: from the root of the PCI bus down to the
// hub port, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)". The part that names one function of
// a composite device ("#USBMI(0)") is left off: the port is the device's.
void ReadUsbLocation(HDEVINFO hSet, SP_DEVINFO_DATA& devInfo, CString& strLocation)
{
    CString strPath;
    if (!ReadProperty(hSet, devInfo, SPDRP_LOCATION_PATHS, strPath) || strPath.Find("#USBROOT(") < 0)
        return;
    int nFunction = strPath.Find("#USBMI(");
    strLocation = nFunction < 0 ? strPath : strPath.Left(nFunction);
}

// What the device calls itself on its bus: a USB device's product string, where Windows Vista and
// later tell it. Windows' own usbser.sys names every port "USB Serial Device (COMn)", and the
// product string is then here only. A property that cannot be read, or is not a string, leaves
// strDescription empty.
void ReadBusDescription(HDEVINFO hSet, SP_DEVINFO_DATA& devInfo, CString& strDescription)
{
    DEVPROPTYPE type = 0;
    DWORD cbRequired = 0;
    if (GetDevicePropertyWhereKnown(hSet, &devInfo, &BUS_REPORTED_DESCRIPTION, &type, nullptr, 0, &cbRequired) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || cbRequired == 0 || cbRequired > LONGEST_DETAIL)
        return;
    std::vector<BYTE> abText(cbRequired);
    if (!GetDevicePropertyWhereKnown(hSet, &devInfo, &BUS_REPORTED_DESCRIPTION, &type, abText.data(), cbRequired,
                                     nullptr) ||
        type != DEVPROP_TYPE_STRING)
        return;
    strDescription = TextOfUtf16(abText.data(), abText.size());
}

// Every present COM-port interface with a friendly name and a description, in the order of the
// device set: the window's walk (bComplete false) or the complete one, which also names each port.
void WalkInterfaces(CPortInfoArray& ports, bool bComplete)
{
    HDEVINFO hSet = SetupDiGetClassDevsA(&COMPORT_INTERFACE_CLASS, nullptr, nullptr,
                                         DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE) {
        DWORD dwError = GetLastError();
        CString strFailure;
        strFailure.Format("SetupDiGetClassDevs failed. (err=%lx)", static_cast<unsigned long>(dwError));
        throw strFailure;
    }
    CDeviceSet deviceSet(hSet);
    std::vector<BYTE> abDetail(DETAIL_BUFFER_SIZE);

    for (DWORD dwIndex = 0;; ++dwIndex) {
        SP_DEVICE_INTERFACE_DATA interfaceData;
        std::memset(&interfaceData, 0, sizeof interfaceData);
        interfaceData.cbSize = sizeof interfaceData;
        if (!SetupDiEnumDeviceInterfaces(hSet, nullptr, &COMPORT_INTERFACE_CLASS, dwIndex, &interfaceData)) {
            DWORD dwError = GetLastError();
            if (dwError == ERROR_NO_MORE_ITEMS)
                break;
            CString strFailure;
            strFailure.Format("SetupDiEnumDeviceInterfaces failed. (err=%lx)", static_cast<unsigned long>(dwError));
            throw strFailure;
        }

        SP_DEVINFO_DATA devInfo;
        std::memset(&devInfo, 0, sizeof devInfo);
        devInfo.cbSize = sizeof devInfo;
        SPortInfo port;
        if (!ReadDevicePath(hSet, interfaceData, devInfo, bComplete, abDetail, port.m_strDevicePath))
            continue;

        bool bListed = ReadProperty(hSet, devInfo, SPDRP_FRIENDLYNAME, port.m_strFriendlyName) &&
                       ReadProperty(hSet, devInfo, SPDRP_DEVICEDESC, port.m_strDescription);
        CString strLocation;
        port.m_bUsb = ReadProperty(hSet, devInfo, SPDRP_LOCATION_INFORMATION, strLocation) &&
                      strLocation.Left(3) == "USB";
        if (!bListed)
            continue;
        ReadUsbIdentity(hSet, devInfo, port);
        if (bComplete) {
            ReadPortName(hSet, devInfo, port.m_strPortName);
            ReadUsbLocation(hSet, devInfo, port.m_strUsbLocation);
            ReadBusDescription(hSet, devInfo, port.m_strBusDescription);
        }
        ports.Add(port);
    }
}

}  // namespace

int CPortEnumerator::ListSerialPorts(CPortInfoArray& ports, BOOL bSkipUnopenable)
{
    return ListByVersion(ports, bSkipUnopenable, &CPortEnumerator::ListPortsByInterface);
}

int CPortEnumerator::ListSerialPortsInFull(CPortInfoArray& ports)
{
    return ListByVersion(ports, FALSE, &CPortEnumerator::ListPortsByInterfaceInFull);
}

int CPortEnumerator::ListByVersion(CPortInfoArray& ports, BOOL bSkipUnopenable, InterfaceStrategy listByInterface)
{
    ports.RemoveAll();
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) {
        DWORD dwError = GetLastError();
        CString strFailure;
        strFailure.Format("Could not get OS version. (err=%lx)", static_cast<unsigned long>(dwError));
        throw strFailure;
    }
    if (version.dwMajorVersion >= 5)
        (this->*listByInterface)(ports);
    else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT)
        ListPortsByProbe(ports);
    else
        ListPortsFromEnumKey(ports);
    CompletePortNames(ports, bSkipUnopenable);
    return ports.GetSize();
}

void CPortEnumerator::ListPortsByInterface(CPortInfoArray& ports)
{
    WalkInterfaces(ports, false);
}

void CPortEnumerator::ListPortsByInterfaceInFull(CPortInfoArray& ports)
{
    WalkInterfaces(ports, true);
}

void CPortEnumerator::ListPortsByProbe(CPortInfoArray& ports)
{
    for (int n = 1; n <= 16; ++n) {
        SPortInfo port;
        port.m_strPortName.Format("COM%d", n);
        port.m_strDevicePath = DEVICE_PATH_PREFIX + port.m_strPortName;
        ports.Add(port);
    }
}

void CPortEnumerator::ListPortsFromEnumKey(CPortInfoArray& ports)
{
    const CString strEnumFailure = "Could not read from HKLM\\Enum";
    COpenKey enumKey(OpenKeyOrFail(HKEY_LOCAL_MACHINE, "Enum", strEnumFailure));
    CString strBus;
    for (DWORD dwBus = 0; EnumSubkey(enumKey.Get(), dwBus, strBus); ++dwBus) {
        COpenKey busKey(OpenKeyOrFail(enumKey.Get(), strBus, strEnumFailure + "\\" + strBus));
        const BOOL bUsbPorts = strBus == "USBPORTS";
        CString strDevice;
        for (DWORD dwDevice = 0; EnumSubkey(busKey.Get(), dwDevice, strDevice); ++dwDevice) {
            if (!bUsbPorts && strDevice != "*PNP0500" && strDevice != "*PNP0501")
                continue;
            COpenKey deviceKey(OpenKeyOrFail(busKey.Get(), strDevice, strEnumFailure + "\\" + strBus + "\\" + strDevice));
            ListPortsFromDeviceKey(deviceKey.Get(), bUsbPorts, ports);
        }
    }
}

void CPortEnumerator::ListPortsFromDeviceKey(HKEY hDeviceKey, BOOL bUsbPorts, CPortInfoArray& ports)
{
    CString strInstance;
    for (DWORD dwInstance = 0; EnumSubkey(hDeviceKey, dwInstance, strInstance); ++dwInstance) {
        COpenKey instanceKey(
            OpenKeyOrFail(hDeviceKey, strInstance, "Could not read from HKLM\\Enum\\...\\" + strInstance));
        SPortInfo port;
        if (!QueryText(instanceKey.Get(), "PORTNAME", port.m_strPortName))
            continue;
        QueryText(instanceKey.Get(), "FRIENDLYNAME", port.m_strFriendlyName);
        port.m_strDevicePath = DEVICE_PATH_PREFIX + port.m_strPortName;
        port.m_bUsb = bUsbPorts;
        StoreByPortName(ports, port);
    }
}
