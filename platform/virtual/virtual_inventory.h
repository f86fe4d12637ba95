// virtual_inventory.h: the test implementation of the Windows version, device installation and registry calls: a scripted machine inventory.
//
// A test describes the machine: its Windows version, its COM-port device interfaces with their
// device paths, properties (the unified ones of Windows Vista too), instance IDs and hardware
// keys, and the keys and values below HKEY_LOCAL_MACHINE. The calls behave
// as Windows documents them, down to the sizes: a record whose cbSize is not the size of this
// build's structure is refused, a property or device path that does not fit its buffer gives
// ERROR_INSUFFICIENT_BUFFER, a registry value or key name that does not fit gives ERROR_MORE_DATA.
// Registry values are stored as raw bytes, so a text may lack its terminating zero; the part of a
// caller's buffer beyond what a call returns is filled with '?', so that text read past the
// returned size shows. The inventory counts the device sets and keys left open and every use of a
// handle that is not open; any call can be made to fail at its k-th use.
#ifndef PELMORA_VIRTUAL_INVENTORY_H
#define PELMORA_VIRTUAL_INVENTORY_H

#include "win32_ports.h"

#include <optional>
#include <string>

namespace vplat {

enum class InventoryCall {
    GetVersionEx,
    GetClassDevs,
    EnumDeviceInterfaces,
    GetDeviceInterfaceDetail,
    GetDeviceRegistryProperty,
    GetDeviceInstanceId,
    GetDeviceProperty,
    OpenDevRegKey,
    DestroyDeviceInfoList,
    RegOpenKeyEx,
    RegEnumKeyEx,
    RegQueryValueEx,
    RegCloseKey
};

// A device that offers the COM-port interface. A property left empty is absent.
struct ComPortInterface {
    std::string strDevicePath;
    std::optional<std::string> friendlyName;
    std::optional<std::string> deviceDesc;
    std::optional<std::string> locationInformation;
    std::optional<std::string> locationPaths;  // texts each ending in "\0", as REG_MULTI_SZ holds them
    std::optional<std::string> instanceId;  // the device instance ID, USB\VID_0483&PID_5740\0001
    std::optional<std::string> portName;    // "PortName" of the device's hardware key, which it always has
    // What the device calls itself on its bus, DEVPKEY_Device_BusReportedDeviceDesc: a USB
    // device's product string, which Windows' own usbser.sys shows nowhere else.
    std::optional<std::u16string> busReportedDesc;
    DEVPROPTYPE busReportedDescType = DEVPROP_TYPE_STRING;
    bool bPresent = true;  // a device that is not present is listed only without DIGCF_PRESENT
};

// Starts afresh: Windows 10 (10.0, VER_PLATFORM_WIN32_NT), no interfaces, an empty registry, no
// failures, nothing open.
void ResetInventory();

void SetWindowsVersion(DWORD dwMajorVersion, DWORD dwMinorVersion, DWORD dwPlatformId);

// Whether setupapi.dll has SetupDiGetDevicePropertyW (from Windows Vista on; so at the start).
void SetDevicePropertiesKnown(bool bKnown);

// Interfaces stand at the member indexes in the order they were added.
void AddComPortInterface(const ComPortInterface& iface);

// A key below HKEY_LOCAL_MACHINE, path parts separated by '\', made along the way. Subkeys are
// enumerated in the order they were made; names are matched without regard to letter case.
void AddRegistryKey(const std::string& strPath);
// A value of the key (made if missing) exactly as stored: a text ends in "\0" only if given so.
void SetRegistryValue(const std::string& strKeyPath, const std::string& strName, const std::string& strData);
// A text value stored with its terminating zero.
void SetRegistryText(const std::string& strKeyPath, const std::string& strName, const std::string& strText);

// Makes the nCall-th use of `call` since ResetInventory fail with dwError (the result of a
// registry call, GetLastError for the others).
void FailInventoryCall(InventoryCall call, int nCall, DWORD dwError);

int InventoryCallCount(InventoryCall call);
int OpenDeviceSets();
int OpenRegistryKeys();
// Uses of a device set or key handle that is not open: a release twice, a use after release.
int InvalidHandleUses();

}  // namespace vplat

#endif
