// fuzz_support.h: what the fuzz targets share: reading the input, checks that abort, the idle state.
#ifndef PELMORA_FUZZ_SUPPORT_H
#define PELMORA_FUZZ_SUPPORT_H

#include "cstring.h"
#include "fake_window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Takes the input from the front; once it is used up every read gives zeros, so that any input,
// however short, describes a complete case.
class InputReader {
public:
    InputReader(const uint8_t* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    bool Empty() const { return m_nPos >= m_nSize; }
    uint8_t Byte();
    uint16_t Word();
    uint32_t Long();
    // Up to nCount bytes, fewer when the input ends first.
    std::string Bytes(size_t nCount);
    // Whatever is left.
    std::string Rest();

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// Reports the violated property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& strWhat);

inline void Require(bool bHolds, const char* pszWhat)
{
    if (!bHolds)
        Fail(pszWhat);
}

// The engine holds nothing and shows what it shows between updates: no port, no open handle, the
// transfer idle, Download enabled, the bar at 0 and "Waiting to download...".
void RequireIdle(const FakeWindow& window);

// A tick count near which the update runs: 0, just before the 32-bit tick count wraps (so that it
// wraps during the dialogue or during the transfer), or any value from the input.
DWORD TickBaseFrom(uint8_t bySelector, InputReader& in);

// Answers to the Yes/No questions, one bit each from the lowest.
void QueueAnswers(FakeWindow& window, uint8_t byBits);

// The value of a hexadecimal digit of either letter case, -1 for another character.
int HexDigitValue(char c);

// The image text decoded two digits to a byte, either letter case; false when a character of a
// pair is no hexadecimal digit. An odd last character belongs to no byte.
bool DecodeHex(const std::string& strText, std::vector<uint8_t>& image);

// The offsets at which the frames of an image begin, when its frames tile it exactly; empty when
// they do not (an empty image included).
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& image);

std::string HexOf(const std::string& bytes);

bool StartsWith(const std::string& strText, const std::string& strStart);
bool EndsWith(const std::string& strText, const std::string& strEnd);

std::string TextOf(const CString& str);

// The description that the completion of names takes from a friendly name "DESCRIPTION (PORT)";
// the whole name when it has no such ending.
std::string DescriptionFrom(const std::string& strFriendlyName);

// The carried image text, as the program embeds it.
std::string CarriedImageText();

// The length of the UTF-8 sequence that begins at strText[i], its character in *pulCode; 0 when
// none valid does.
size_t Utf8Length(const std::string& strText, size_t i, unsigned long* pulCode);

}  // namespace fuzz

#endif
