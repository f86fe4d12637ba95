// win32_ports.h: the Windows version, device installation and registry calls of port discovery: the real ones on Windows, ours elsewhere.
#ifndef PELMORA_WIN32_PORTS_H
#define PELMORA_WIN32_PORTS_H

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#include <devpropdef.h>
#else
#include "win32_ports_decl.h"
#endif

// SetupDiGetDevicePropertyW where the system has it (Windows Vista and later); FALSE with
// ERROR_CALL_NOT_IMPLEMENTED where it has not. Looked up, not linked, so that the programs still
// start on the Windows versions before it.
BOOL GetDevicePropertyWhereKnown(HDEVINFO hSet, PSP_DEVINFO_DATA pDevInfo, const DEVPROPKEY* pKey, DEVPROPTYPE* pType,
                                 PBYTE pbBuffer, DWORD cbBuffer, PDWORD pcbRequired);

#endif
