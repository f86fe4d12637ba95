// firmware_image.cpp: decoding of the carried image text (resource "FILE" 143) into image bytes.
#include "update_engine.h"

namespace {

const WORD IMAGE_RESOURCE_ID = 143;
const DWORD MAX_IMAGE_TEXT = 2 * static_cast<DWORD>(IMAGE_BUFFER_SIZE);

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

int CUpdateEngine::LoadFirmwareImage(BYTE* dest)
{
    if (!dest)
        return 0;

    HRSRC hInfo = FindResourceA(nullptr, MAKEINTRESOURCEA(IMAGE_RESOURCE_ID), "FILE");
    if (!hInfo)
        return 0;
    HGLOBAL hData = LoadResource(nullptr, hInfo);
    const char* pText = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    DWORD dwSize = SizeofResource(nullptr, hInfo);
    // A text that would not fit the buffer is refused whole rather than cut.
    if (!pText || dwSize == 0 || dwSize > MAX_IMAGE_TEXT)
        return 0;

    // The lone last character of an odd-length text belongs to no byte.
    int nBytes = static_cast<int>(dwSize / 2);
    for (int i = 0; i < nBytes; ++i) {
        int hi = HexDigitValue(pText[2 * i]);
        int lo = HexDigitValue(pText[2 * i + 1]);
        // The carried text is hexadecimal by construction; anything else means a damaged build.
        if (hi < 0 || lo < 0)
            return 0;
        dest[i] = static_cast<BYTE>(hi << 4 | lo);
    }
    return nBytes;
}
