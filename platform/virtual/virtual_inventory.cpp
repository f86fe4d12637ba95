// virtual_inventory.cpp: the scripted machine inventory behind GetVersionExA, the SetupDi calls and the registry calls.
#include "virtual_inventory.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vplat {

namespace {

// The class of COM-port device interfaces and the setup class of ports, as Windows knows them.
const GUID COMPORT_INTERFACE_CLASS = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
const GUID PORTS_SETUP_CLASS = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// DEVPKEY_Device_BusReportedDeviceDesc.
const DEVPROPKEY BUS_REPORTED_DEVICE_DESC = {{0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}},
                                             4};

const DWORD SPINT_ACTIVE = 0x1;
// OSVERSIONINFOEXA begins with the fields of OSVERSIONINFOA and adds three WORDs and two BYTEs,
// which makes the 8 bytes.
const DWORD OSVERSIONINFOEXA_SIZE = sizeof(OSVERSIONINFOA) + 8;

// One registry key. Subkeys are held by pointer so that a RegNode* kept in an open handle or a
// device set stays valid while the vector around it grows. Value data is raw bytes: a terminating
// zero is there only if it was stored.
struct RegNode {
    std::string strName;
    std::vector<std::unique_ptr<RegNode>> subkeys;
    std::vector<std::pair<std::string, std::string>> values;
};

// What one SetupDiGetClassDevsA call found, copied at that moment, so an interface added later
// does not show up in a set that is already open. The two vectors run in parallel: index i in both
// means the same device.
struct DeviceSet {
    std::vector<ComPortInterface> interfaces;
    std::vector<RegNode*> hardwareKeys;  // of each interface, owned by the State
};

// The whole scripted machine with its open handles and counters. Here too interfaces[i] belongs to
// hardwareKeys[i], so the two may only grow together.
struct State {
    DWORD dwMajorVersion = 10;
    DWORD dwMinorVersion = 0;
    DWORD dwPlatformId = VER_PLATFORM_WIN32_NT;
    bool bDevicePropertiesKnown = true;
    std::vector<ComPortInterface> interfaces;
    std::vector<std::unique_ptr<RegNode>> hardwareKeys;
    RegNode localMachine;
    // A handle is the address of the object that the map owns, hence unique among the open ones,
    // and erasing the entry frees the set.
    std::map<HDEVINFO, std::unique_ptr<DeviceSet>> openSets;
    // The handle is the address of a separately allocated pointer, not of the node: two opens of
    // the same key give two handles, and each needs its own close.
    std::map<HKEY, std::unique_ptr<RegNode*>> openKeys;
    std::map<InventoryCall, int> calls;
    // Keyed by the call and the number of its use, counted from 1.
    std::map<std::pair<InventoryCall, int>, DWORD> failures;
    int nInvalidHandleUses = 0;
};

// The state is per thread: what one thread scripts, opens or counts is not seen by another. The
// code under test must therefore run on the thread that set up the inventory.
State& S()
{
    thread_local State state;
    return state;
}

// Counts the call and gives the error the test chose for this use of it, or ERROR_SUCCESS.
DWORD ScriptedFailure(InventoryCall call)
{
    // The count goes up before the look-up, so the first use is number 1, and a use that fails by
    // script counts too. With a failure set for use 2, the first use works, the second fails and
    // the third works again.
    int nCall = ++S().calls[call];
    auto it = S().failures.find(std::make_pair(call, nCall));
    return it == S().failures.end() ? ERROR_SUCCESS : it->second;
}

// Returns FALSE so that a BOOL call can set its error and leave in one statement.
BOOL FailWith(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// A null pointer matches no class. A GUID is 4 + 2 + 2 + 8 bytes without padding, so comparing the
// bytes is exact.
bool SameGuid(const GUID* pA, const GUID& b)
{
    return pA && std::memcmp(pA, &b, sizeof b) == 0;
}

// Folds only the ASCII letters a to z, whatever the locale; other bytes must be equal. "Software"
// and "SOFTWARE" match, as registry names do on Windows.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char cb = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (ca != cb)
            return false;
    }
    return true;
}

// Copies what a call returns and marks the rest of the caller's buffer.
void Deliver(void* pBuffer, DWORD cbBuffer, const void* pData, size_t cbData)
{
    // cbData must not exceed cbBuffer, or the subtraction below wraps round to a huge length;
    // callers check this first. "COM3" with its zero in a buffer of 8 bytes is followed by three
    // '?', so code that reads past the returned length meets garbage rather than zeros.
    std::memcpy(pBuffer, pData, cbData);
    std::memset(static_cast<char*>(pBuffer) + cbData, '?', cbBuffer - cbData);
}

// At most one subkey can match, because Walk makes a key only after this search found none.
RegNode* Subkey(RegNode& node, const std::string& strName)
{
    for (auto& pSub : node.subkeys)
        if (EqualNoCase(pSub->strName, strName))
            return pSub.get();
    return nullptr;
}

// Walks a path of '\'-separated names from node; with bMake, makes the keys that are missing.
RegNode* Walk(RegNode& node, const std::string& strPath, bool bMake)
{
    // An empty path gives node itself. For "AB\C" the first turn takes "AB" (nStart 0, nEnd 2) and
    // the second "C" (nStart 3, nEnd 4); nStart is then 5 and the loop ends. One trailing
    // backslash changes nothing, but a doubled one names a key with an empty name.
    RegNode* pNode = &node;
    size_t nStart = 0;
    while (pNode && nStart < strPath.size()) {
        size_t nEnd = strPath.find('\\', nStart);
        if (nEnd == std::string::npos)
            nEnd = strPath.size();
        std::string strName = strPath.substr(nStart, nEnd - nStart);
        RegNode* pNext = Subkey(*pNode, strName);
        if (!pNext && bMake) {
            pNode->subkeys.push_back(std::make_unique<RegNode>());
            pNext = pNode->subkeys.back().get();
            pNext->strName = strName;
        }
        // Without bMake a missing name makes this null, which ends the loop and is the result.
        // With bMake the result is never null, and SetRegistryValue relies on that.
        pNode = pNext;
        nStart = nEnd + 1;
    }
    return pNode;
}

// HKEY_LOCAL_MACHINE is usable without being opened. Any other value must be a handle still in
// openKeys; one that was closed, or another predefined root, gives null and is counted as an
// invalid use.
RegNode* KeyOf(HKEY hKey)
{
    if (hKey == HKEY_LOCAL_MACHINE)
        return &S().localMachine;
    auto it = S().openKeys.find(hKey);
    if (it == S().openKeys.end()) {
        ++S().nInvalidHandleUses;
        return nullptr;
    }
    return *it->second;
}

HKEY OpenHandleOn(RegNode* pNode)
{
    auto pHandle = std::make_unique<RegNode*>(pNode);
    // The address has to be read before the move below, which empties pHandle.
    HKEY hKey = reinterpret_cast<HKEY>(pHandle.get());
    S().openKeys[hKey] = std::move(pHandle);
    return hKey;
}

// Each look-up of a handle that is not open is counted, so destroying a set twice or using it
// afterwards shows in InvalidHandleUses.
DeviceSet* SetOf(HDEVINFO hSet)
{
    auto it = S().openSets.find(hSet);
    if (it == S().openSets.end()) {
        ++S().nInvalidHandleUses;
        return nullptr;
    }
    return it->second.get();
}

// The interface that an SP_DEVICE_INTERFACE_DATA or SP_DEVINFO_DATA of this set names, or none.
const ComPortInterface* MemberOf(DeviceSet& set, ULONG_PTR nReserved)
{
    // Reserved holds the index plus one, so a structure that was only zeroed names nothing. In a
    // set of two, 1 and 2 are valid and 2 gives interfaces[1].
    if (nReserved == 0 || nReserved > set.interfaces.size())
        return nullptr;
    return &set.interfaces[nReserved - 1];
}

// The device that an SP_DEVINFO_DATA of a device set names, after the call's scripted failure; the
// error that the call gives otherwise.
DWORD FindDevice(InventoryCall call, HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, DeviceSet** ppSet,
                 const ComPortInterface** ppIface)
{
    // The scripted failure comes before any check of the arguments, so it is given even for a bad
    // handle, which is then not counted as an invalid use.
    if (DWORD dwError = ScriptedFailure(call))
        return dwError;
    *ppSet = SetOf(hSet);
    if (!*ppSet)
        return ERROR_INVALID_HANDLE;
    // The caller must set cbSize before the call, as Windows demands.
    if (!pDevInfo || pDevInfo->cbSize != sizeof(SP_DEVINFO_DATA))
        return ERROR_INVALID_USER_BUFFER;
    *ppIface = MemberOf(**ppSet, pDevInfo->Reserved);
    return *ppIface ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// Gives a text with its zero, or ERROR_INSUFFICIENT_BUFFER when the buffer cannot take it.
BOOL DeliverText(const std::string& strText, void* pBuffer, DWORD cbBuffer, PDWORD pcbRequired)
{
    const size_t cbNeeded = strText.size() + 1;
    // Written before the size check, so that a first call without a buffer fails but learns the
    // size: 5 for "COM3".
    if (pcbRequired)
        *pcbRequired = static_cast<DWORD>(cbNeeded);
    if (!pBuffer || cbBuffer < cbNeeded)
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    Deliver(pBuffer, cbBuffer, strText.c_str(), cbNeeded);
    return TRUE;
}

}  // namespace

void ResetInventory()
{
    // Drops this thread's open sets and keys together with the nodes they point to. A handle kept
    // across the reset is unknown afterwards, and the counts start again from zero.
    S() = State();
}

void SetWindowsVersion(DWORD dwMajorVersion, DWORD dwMinorVersion, DWORD dwPlatformId)
{
    S().dwMajorVersion = dwMajorVersion;
    S().dwMinorVersion = dwMinorVersion;
    S().dwPlatformId = dwPlatformId;
}

void SetDevicePropertiesKnown(bool bKnown)
{
    // Affects GetDevicePropertyWhereKnown alone; SetupDiGetDevicePropertyW itself goes on
    // answering.
    S().bDevicePropertiesKnown = bKnown;
}

void AddComPortInterface(const ComPortInterface& iface)
{
    // Each interface gets a hardware key at the same index, even without a port name. The key then
    // opens, but a query for PortName gives ERROR_FILE_NOT_FOUND.
    S().interfaces.push_back(iface);
    S().hardwareKeys.push_back(std::make_unique<RegNode>());
    if (iface.portName)
        S().hardwareKeys.back()->values.emplace_back("PortName", *iface.portName + '\0');
}

void AddRegistryKey(const std::string& strPath)
{
    // Keys already on the path are kept with their contents, so adding a path twice is harmless.
    Walk(S().localMachine, strPath, true);
}

void SetRegistryValue(const std::string& strKeyPath, const std::string& strName, const std::string& strData)
{
    // The data is stored as given, with no zero added, so unterminated text can be scripted as
    // well. Setting a value again, in whatever case, replaces the data and keeps the first
    // spelling of its name.
    RegNode* pNode = Walk(S().localMachine, strKeyPath, true);
    for (auto& value : pNode->values) {
        if (EqualNoCase(value.first, strName)) {
            value.second = strData;
            return;
        }
    }
    pNode->values.emplace_back(strName, strData);
}

void SetRegistryText(const std::string& strKeyPath, const std::string& strName, const std::string& strText)
{
    SetRegistryValue(strKeyPath, strName, strText + '\0');
}

void FailInventoryCall(InventoryCall call, int nCall, DWORD dwError)
{
    // nCall counts from the start or the last reset and includes uses already made, so a number
    // already passed no longer takes effect. A second failure for the same use replaces the first.
    S().failures[std::make_pair(call, nCall)] = dwError;
}

int InventoryCallCount(InventoryCall call)
{
    // Includes the uses that failed; a call never made gives 0.
    return S().calls[call];
}

int OpenDeviceSets()
{
    return static_cast<int>(S().openSets.size());
}

int OpenRegistryKeys()
{
    // Counts the handles from RegOpenKeyExA and from SetupDiOpenDevRegKey alike.
    return static_cast<int>(S().openKeys.size());
}

int InvalidHandleUses()
{
    return S().nInvalidHandleUses;
}

}  // namespace vplat

using namespace vplat;

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::GetVersionEx))
        return FailWith(dwError);
    if (!lpVersionInformation)
        return FailWith(ERROR_INVALID_PARAMETER);
    DWORD cbSize = lpVersionInformation->dwOSVersionInfoSize;
    // Both sizes are accepted, but only the fields common to both structures are written; the last
    // 8 bytes of the longer one stay as the caller left them.
    if (cbSize != sizeof(OSVERSIONINFOA) && cbSize != OSVERSIONINFOEXA_SIZE)
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    lpVersionInformation->dwMajorVersion = S().dwMajorVersion;
    lpVersionInformation->dwMinorVersion = S().dwMinorVersion;
    lpVersionInformation->dwBuildNumber = 0;
    lpVersionInformation->dwPlatformId = S().dwPlatformId;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
    return TRUE;
}

HDEVINFO SetupDiGetClassDevsA(const GUID* ClassGuid, LPCSTR, HWND, DWORD Flags)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::GetClassDevs)) {
        SetLastError(dwError);
        return INVALID_HANDLE_VALUE;
    }
    auto pSet = std::make_unique<DeviceSet>();
    // Another class, or a call without DIGCF_DEVICEINTERFACE, is no failure: it gives an empty
    // set, which must be destroyed like any other.
    if ((Flags & DIGCF_DEVICEINTERFACE) && SameGuid(ClassGuid, COMPORT_INTERFACE_CLASS)) {
        for (size_t i = 0; i < S().interfaces.size(); ++i) {
            // With DIGCF_PRESENT the absent devices are left out and the rest move up: if the
            // first of two is absent, the second becomes member 0. Its key is copied in the same
            // step to keep the vectors parallel.
            if (S().interfaces[i].bPresent || !(Flags & DIGCF_PRESENT)) {
                pSet->interfaces.push_back(S().interfaces[i]);
                pSet->hardwareKeys.push_back(S().hardwareKeys[i].get());
            }
        }
    }
    HDEVINFO hSet = pSet.get();
    S().openSets[hSet] = std::move(pSet);
    return hSet;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::EnumDeviceInterfaces))
        return FailWith(dwError);
    DeviceSet* pSet = SetOf(DeviceInfoSet);
    if (!pSet)
        return FailWith(ERROR_INVALID_HANDLE);
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return FailWith(ERROR_INVALID_USER_BUFFER);
    // Running past the end gives ERROR_NO_MORE_ITEMS, the normal end of a caller's loop. A search
    // narrowed to one device or to another class finds nothing, and so ends at once.
    if (DeviceInfoData || !SameGuid(InterfaceClassGuid, COMPORT_INTERFACE_CLASS) ||
        MemberIndex >= pSet->interfaces.size())
        return FailWith(ERROR_NO_MORE_ITEMS);
    DeviceInterfaceData->InterfaceClassGuid = COMPORT_INTERFACE_CLASS;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    // This is how the later calls find the interface again, through MemberOf.
    DeviceInterfaceData->Reserved = MemberIndex + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::GetDeviceInterfaceDetail))
        return FailWith(dwError);
    DeviceSet* pSet = SetOf(DeviceInfoSet);
    if (!pSet)
        return FailWith(ERROR_INVALID_HANDLE);
    if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return FailWith(ERROR_INVALID_USER_BUFFER);
    const ComPortInterface* pIface = MemberOf(*pSet, DeviceInterfaceData->Reserved);
    if (!pIface)
        return FailWith(ERROR_INVALID_PARAMETER);
    // cbSize is the size of the fixed structure, not of the buffer behind it, whose length comes
    // in DeviceInterfaceDetailDataSize.
    if (DeviceInterfaceDetailData &&
        DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return FailWith(ERROR_INVALID_USER_BUFFER);
    if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return FailWith(ERROR_INVALID_USER_BUFFER);

    // Counted from where the path starts, not from sizeof, which may include padding after the
    // one-character array. With the path at offset 4, a path of 20 characters needs 4 + 20 + 1 =
    // 25 bytes.
    const size_t cbPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    const size_t cbNeeded = cbPathOffset + pIface->strDevicePath.size() + 1;
    if (RequiredSize)
        *RequiredSize = static_cast<DWORD>(cbNeeded);
    // The usual first call, made to learn the size, ends here; DeviceInfoData is not filled in by
    // it.
    if (!DeviceInterfaceDetailData || DeviceInterfaceDetailDataSize < cbNeeded)
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    char* pchPath = reinterpret_cast<char*>(DeviceInterfaceDetailData) + cbPathOffset;
    Deliver(pchPath, static_cast<DWORD>(DeviceInterfaceDetailDataSize - cbPathOffset), pIface->strDevicePath.c_str(),
            pIface->strDevicePath.size() + 1);
    if (DeviceInfoData) {
        DeviceInfoData->ClassGuid = PORTS_SETUP_CLASS;
        DeviceInfoData->DevInst = static_cast<DWORD>(DeviceInterfaceData->Reserved);
        // Device and interface share the same number, so FindDevice leads from this structure to
        // the same member of the set.
        DeviceInfoData->Reserved = DeviceInterfaceData->Reserved;
    }
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                       PDWORD PropertyRegDataType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                                       PDWORD RequiredSize)
{
    DeviceSet* pSet = nullptr;
    const ComPortInterface* pIface = nullptr;
    if (DWORD dwError =
            FindDevice(InventoryCall::GetDeviceRegistryProperty, DeviceInfoSet, DeviceInfoData, &pSet, &pIface))
        return FailWith(dwError);

    // Stays null for a property not handled below. That case and a property the device was
    // scripted without give the same error.
    const std::optional<std::string>* pProperty = nullptr;
    if (Property == SPDRP_FRIENDLYNAME)
        pProperty = &pIface->friendlyName;
    else if (Property == SPDRP_DEVICEDESC)
        pProperty = &pIface->deviceDesc;
    else if (Property == SPDRP_LOCATION_INFORMATION)
        pProperty = &pIface->locationInformation;
    else if (Property == SPDRP_LOCATION_PATHS)
        pProperty = &pIface->locationPaths;
    if (!pProperty || !pProperty->has_value())
        return FailWith(ERROR_INVALID_DATA);

    // Set before the size check, so a call that only asks for the size gets the type too.
    if (PropertyRegDataType)
        *PropertyRegDataType = REG_SZ;
    return DeliverText(**pProperty, PropertyBuffer, PropertyBufferSize, RequiredSize);
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize)
{
    DeviceSet* pSet = nullptr;
    const ComPortInterface* pIface = nullptr;
    if (DWORD dwError = FindDevice(InventoryCall::GetDeviceInstanceId, DeviceInfoSet, DeviceInfoData, &pSet, &pIface))
        return FailWith(dwError);
    if (!pIface->instanceId)
        return FailWith(ERROR_INVALID_DATA);
    return DeliverText(*pIface->instanceId, DeviceInstanceId, DeviceInstanceIdSize, RequiredSize);
}

BOOL SetupDiGetDevicePropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, const DEVPROPKEY* PropertyKey,
                               DEVPROPTYPE* PropertyType, PBYTE PropertyBuffer, DWORD PropertyBufferSize,
                               PDWORD RequiredSize, DWORD Flags)
{
    DeviceSet* pSet = nullptr;
    const ComPortInterface* pIface = nullptr;
    if (DWORD dwError = FindDevice(InventoryCall::GetDeviceProperty, DeviceInfoSet, DeviceInfoData, &pSet, &pIface))
        return FailWith(dwError);
    if (Flags != 0)
        return FailWith(ERROR_INVALID_FLAGS);
    // A null buffer is allowed with size 0, which is how a caller asks for the size.
    if (!PropertyKey || !PropertyType || (!PropertyBuffer && PropertyBufferSize != 0))
        return FailWith(ERROR_INVALID_USER_BUFFER);
    const bool bBusReported = std::memcmp(&PropertyKey->fmtid, &BUS_REPORTED_DEVICE_DESC.fmtid, sizeof(GUID)) == 0 &&
                              PropertyKey->pid == BUS_REPORTED_DEVICE_DESC.pid;
    if (!bBusReported || !pIface->busReportedDesc)
        return FailWith(ERROR_NOT_FOUND);
    std::string strBytes;
    // Each UTF-16 unit goes out low byte first, whatever the host's byte order or width of
    // wchar_t. "A" with its zero becomes the four bytes 41 00 00 00 in hexadecimal.
    for (char16_t chUnit : *pIface->busReportedDesc + u'\0') {
        strBytes += static_cast<char>(chUnit & 0xFF);
        strBytes += static_cast<char>(chUnit >> 8);
    }
    *PropertyType = pIface->busReportedDescType;
    if (RequiredSize)
        *RequiredSize = static_cast<DWORD>(strBytes.size());
    // The bytes always include the two of the zero, so a null buffer of size 0 fails here and
    // never reaches Deliver.
    if (PropertyBufferSize < strBytes.size())
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    Deliver(PropertyBuffer, PropertyBufferSize, strBytes.data(), strBytes.size());
    return TRUE;
}

BOOL GetDevicePropertyWhereKnown(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, const DEVPROPKEY* pKey, DEVPROPTYPE* pType,
                                 PBYTE pbBuffer, DWORD cbBuffer, PDWORD pcbRequired)
{
    // Returns before the real call, so this use is neither counted nor able to use up a scripted
    // failure.
    if (!S().bDevicePropertiesKnown)
        return FailWith(ERROR_CALL_NOT_IMPLEMENTED);
    return SetupDiGetDevicePropertyW(hSet, pDevInfo, pKey, pType, pbBuffer, cbBuffer, pcbRequired, 0);
}

HKEY SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope, DWORD, DWORD KeyType,
                          REGSAM)
{
    DeviceSet* pSet = nullptr;
    const ComPortInterface* pIface = nullptr;
    DWORD dwError = FindDevice(InventoryCall::OpenDevRegKey, DeviceInfoSet, DeviceInfoData, &pSet, &pIface);
    if (!dwError && (Scope != DICS_FLAG_GLOBAL || KeyType != DIREG_DEV))
        dwError = ERROR_INVALID_PARAMETER;
    if (dwError) {
        SetLastError(dwError);
        // Failure is INVALID_HANDLE_VALUE here, not null, so a caller has to compare with that.
        return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    // FindDevice has already checked Reserved, so the index is in range. The State owns the node,
    // so the key stays usable after the set is destroyed; it is closed by RegCloseKey.
    return OpenHandleOn(pSet->hardwareKeys[DeviceInfoData->Reserved - 1]);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    // A scripted failure leaves the set open, and OpenDeviceSets still counts it.
    if (DWORD dwError = ScriptedFailure(InventoryCall::DestroyDeviceInfoList))
        return FailWith(dwError);
    if (!SetOf(DeviceInfoSet))
        return FailWith(ERROR_INVALID_HANDLE);
    S().openSets.erase(DeviceInfoSet);
    return TRUE;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    // The registry calls return their error and leave the last error alone, unlike the SetupDi
    // calls.
    if (DWORD dwError = ScriptedFailure(InventoryCall::RegOpenKeyEx))
        return static_cast<LONG>(dwError);
    RegNode* pParent = KeyOf(hKey);
    if (!pParent)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (!phkResult)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // A null or empty subkey name gives a second handle on the same key.
    RegNode* pNode = Walk(*pParent, lpSubKey ? lpSubKey : "", false);
    if (!pNode)
        return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    *phkResult = OpenHandleOn(pNode);
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR, LPDWORD, PFILETIME)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::RegEnumKeyEx))
        return static_cast<LONG>(dwError);
    RegNode* pNode = KeyOf(hKey);
    if (!pNode)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (!lpName || !lpcchName)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (dwIndex >= pNode->subkeys.size())
        return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const std::string& strName = pNode->subkeys[dwIndex]->strName;
    // The length counts the zero on the way in but not on the way out: "USB" needs 4 and returns
    // 3. When the buffer is too short the length stays unchanged and the buffer holds only '?',
    // with no zero.
    if (strName.size() + 1 > *lpcchName) {
        std::memset(lpName, '?', *lpcchName);
        return static_cast<LONG>(ERROR_MORE_DATA);
    }
    Deliver(lpName, *lpcchName, strName.c_str(), strName.size() + 1);
    *lpcchName = static_cast<DWORD>(strName.size());
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, BYTE* lpData, LPDWORD lpcbData)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::RegQueryValueEx))
        return static_cast<LONG>(dwError);
    RegNode* pNode = KeyOf(hKey);
    if (!pNode)
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // A null name means the key's default value, stored under the empty name.
    const std::string strWanted = lpValueName ? lpValueName : "";
    for (const auto& value : pNode->values) {
        if (!EqualNoCase(value.first, strWanted))
            continue;
        const std::string& strData = value.second;
        if (lpType)
            *lpType = REG_SZ;
        // With neither buffer nor size the call only tells whether the value exists.
        if (!lpcbData)
            return static_cast<LONG>(lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
        // The caller's size must be read before the next line overwrites it with the size of the
        // data.
        const DWORD cbBuffer = *lpcbData;
        *lpcbData = static_cast<DWORD>(strData.size());
        if (!lpData)
            return static_cast<LONG>(ERROR_SUCCESS);
        // The needed size has been returned by now, and the buffer is left untouched.
        if (strData.size() > cbBuffer)
            return static_cast<LONG>(ERROR_MORE_DATA);
        // No zero is added: text stored without one arrives without one, and the caller must go by
        // the returned size.
        Deliver(lpData, cbBuffer, strData.data(), strData.size());
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
}

LONG RegCloseKey(HKEY hKey)
{
    if (DWORD dwError = ScriptedFailure(InventoryCall::RegCloseKey))
        return static_cast<LONG>(dwError);
    // The predefined key is never in openKeys; closing it succeeds and changes nothing.
    if (hKey == HKEY_LOCAL_MACHINE)
        return static_cast<LONG>(ERROR_SUCCESS);
    if (!KeyOf(hKey))
        return static_cast<LONG>(ERROR_INVALID_HANDLE);
    // Frees the handle only; the key and its values remain and can be opened again.
    S().openKeys.erase(hKey);
    return static_cast<LONG>(ERROR_SUCCESS);
}
