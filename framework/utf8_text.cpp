// utf8_text.cpp: the UTF-8 check of untrusted bytes, and the controls that hide in valid UTF-8.
#include "utf8_text.h"

// Decodes and checks one multi-byte UTF-8 sequence, and sorts out characters that act instead of
// showing. The first byte fixes the length and the lowest character allowed for it; the following
// bytes add six bits each. The caller must supply at least one byte, and *pulCode is written only
// on success.
size_t Utf8SequenceLength(const unsigned char* p, size_t nLeft, unsigned long* pulCode)
{
    size_t nLength;
    unsigned long ulLowest;
    unsigned long ulCode;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        nLength = 2;
        ulLowest = 0x80;
        ulCode = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        nLength = 3;
        ulLowest = 0x800;
        ulCode = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        nLength = 4;
        ulLowest = 0x10000;
        ulCode = p[0] & 0x07;
    } else {
        return 0;
    }
    if (nLeft < nLength)
        return 0;
    for (size_t i = 1; i < nLength; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        ulCode = ulCode << 6 | (p[i] & 0x3F);
    }
    bool bSurrogate = ulCode >= 0xD800 && ulCode <= 0xDFFF;
    // E0 80 80 decodes to 0, below 0x800, and is refused as overlong; ED A0 80 decodes to the
    // surrogate 0xD800.
    if (ulCode < ulLowest || bSurrogate || ulCode > 0x10FFFF)
        return 0;
    *pulCode = ulCode;
    return nLength;
}

bool IsHiddenControl(unsigned long ulCode)
{
    return (ulCode >= 0x80 && ulCode <= 0x9F) || ulCode == 0x061C || ulCode == 0x200E || ulCode == 0x200F ||
           (ulCode >= 0x202A && ulCode <= 0x202E) || (ulCode >= 0x2066 && ulCode <= 0x2069);
}
