// device_property.cpp: a device's unified properties through SetupDiGetDevicePropertyW, found in setupapi.dll at run time.
#include "win32_ports.h"

namespace {

typedef BOOL(WINAPI* GetDevicePropertyCall)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE, DWORD,
                                            PDWORD, DWORD);

GetDevicePropertyCall LookUpGetDeviceProperty()
{
    // The programs link setupapi.dll for the other SetupDi calls, so it is loaded already.
    HMODULE hSetupApi = GetModuleHandleA("setupapi.dll");
    FARPROC pfn = hSetupApi ? GetProcAddress(hSetupApi, "SetupDiGetDevicePropertyW") : nullptr;
    return reinterpret_cast<GetDevicePropertyCall>(reinterpret_cast<void*>(pfn));
}

}  // namespace

BOOL GetDevicePropertyWhereKnown(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, const DEVPROPKEY* pKey, DEVPROPTYPE* pType,
                                 PBYTE pbBuffer, DWORD cbBuffer, PDWORD pcbRequired)
{
    static const GetDevicePropertyCall pfnGetDeviceProperty = LookUpGetDeviceProperty();
    if (!pfnGetDeviceProperty) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    return pfnGetDeviceProperty(hSet, pDevInfo, pKey, pType, pbBuffer, cbBuffer, pcbRequired, 0);
}
