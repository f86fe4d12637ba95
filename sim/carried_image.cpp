// carried_image.cpp: decodes the carried image text once, on first use.
#include "carried_image.h"

#include "firmware_text.h"

namespace zr614 {

namespace {

// Turns the hexadecimal text into bytes on the first call of CarriedImage and hands later callers
// a reference to the same vector.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

std::vector<uint8_t> Decode(const char* pText, std::size_t nSize)
{
    std::vector<uint8_t> image;
    image.reserve(nSize / 2);
    // '4' and 'b' give 0x4B. The test i + 1 < nSize leaves out an odd last character and holds for
    // an empty text too.
    for (std::size_t i = 0; i + 1 < nSize; i += 2)
        image.push_back(static_cast<uint8_t>(HexDigitValue(pText[i]) << 4 | HexDigitValue(pText[i + 1])));
    return image;
}

}  // namespace

const std::vector<uint8_t>& CarriedImage()
{
    static const std::vector<uint8_t> image = Decode(g_achFirmwareText, g_nFirmwareTextSize);
    return image;
}

}  // namespace zr614
