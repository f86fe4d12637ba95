// win32.h: the Windows API that the portable code calls: the real one on Windows, ours elsewhere.
#ifndef PELMORA_WIN32_H
#define PELMORA_WIN32_H

#ifdef _WIN32
#include <windows.h>
#else
#include "win32_decl.h"
#endif

#endif
