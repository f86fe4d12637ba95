// win32_ports_decl.h: our declarations of the Windows version, device installation and registry calls that port discovery uses, for other systems.
//
// Written from the documented API: the layouts are those of the Windows headers, the values those
// that Windows documents. The device installation records are packed as Windows packs them: to one
// byte in a 32-bit program (so that the detail record is 5 bytes long), to eight in a 64-bit one.
#ifndef PELMORA_WIN32_PORTS_DECL_H
#define PELMORA_WIN32_PORTS_DECL_H

#include "win32_decl.h"

#include <cstdint>

typedef uintptr_t ULONG_PTR;
typedef BYTE* PBYTE;
typedef DWORD* PDWORD;
typedef DWORD REGSAM;
typedef void* PVOID;
typedef void* HDEVINFO;
typedef char* PSTR;

struct HWND__;
typedef HWND__* HWND;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;

// Version query.
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

const DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
const DWORD VER_PLATFORM_WIN32_NT = 2;

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// Device installation.
#if UINTPTR_MAX == 0xffffffffu
#pragma pack(push, 1)
#else
#pragma pack(push, 8)
#endif

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;

struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    DWORD cbSize;
    CHAR DevicePath[1];
};
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_A* PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;

#pragma pack(pop)

const DWORD DIGCF_PRESENT = 0x02;
const DWORD DIGCF_DEVICEINTERFACE = 0x10;

const DWORD SPDRP_DEVICEDESC = 0x00;
const DWORD SPDRP_FRIENDLYNAME = 0x0C;
const DWORD SPDRP_LOCATION_INFORMATION = 0x0D;
const DWORD SPDRP_LOCATION_PATHS = 0x23;

const DWORD DICS_FLAG_GLOBAL = 0x01;
const DWORD DIREG_DEV = 0x01;

const DWORD ERROR_INVALID_DATA = 13;
const DWORD ERROR_INVALID_USER_BUFFER = 1784;

HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, LPCSTR Enumerator, HWND hwndParent, DWORD Flags);
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize);
// The device's hardware key, or INVALID_HANDLE_VALUE (as an HKEY) with the reason in GetLastError.
HKEY SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD HwProfile,
                          DWORD KeyType, REGSAM samDesired);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

// Unified device properties (Windows Vista and later).
typedef GUID DEVPROPGUID;
struct DEVPROPKEY {
    DEVPROPGUID fmtid;
    DWORD pid;
};
typedef DWORD DEVPROPTYPE;

const DEVPROPTYPE DEVPROP_TYPE_STRING = 0x12;
const DWORD ERROR_NOT_FOUND = 1168;
const DWORD ERROR_INVALID_FLAGS = 1004;
const DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;

// A string property comes as UTF-16 code units, little-endian, ending in a zero unit.
BOOL SetupDiGetDevicePropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const DEVPROPKEY* PropertyKey,
                               DEVPROPTYPE* PropertyType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                               PDWORD RequiredSize, DWORD Flags);

// Registry.
HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<int32_t>(0x80000002)));

const REGSAM KEY_READ = 0x20019;
const DWORD REG_SZ = 1;

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, BYTE* lpData,
                      LPDWORD lpcbData);
LONG RegCloseKey(HKEY hKey);

#endif
