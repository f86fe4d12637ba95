// firmware_text.h: the carried image text, built into the program where there are no resources.
#ifndef PELMORA_FIRMWARE_TEXT_H
#define PELMORA_FIRMWARE_TEXT_H

#include <cstddef>

extern const char g_achFirmwareText[];
extern const std::size_t g_nFirmwareTextSize;

#endif
