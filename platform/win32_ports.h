// win32_ports.h: the Windows version, device installation and registry calls of port discovery: the real ones on Windows, ours elsewhere.
#ifndef PELMORA_WIN32_PORTS_H
#define PELMORA_WIN32_PORTS_H

#ifdef _WIN32
#include <windows.h>
#include <setupapi.h>
#else
#include "win32_ports_decl.h"
#endif

#endif
