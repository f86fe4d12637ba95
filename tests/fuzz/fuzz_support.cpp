// fuzz_support.cpp: the input reader, the checks that abort, and the small oracles of the fuzz targets.
#include "fuzz_support.h"

#include "firmware_text.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

uint8_t InputReader::Byte()
{
    // Nothing moves once the input is used up, so m_nPos never passes m_nSize here.
    return m_nPos < m_nSize ? m_pData[m_nPos++] : 0;
}

uint16_t InputReader::Word()
{
    // The high byte is taken in its own statement because the operands of | have no fixed order of
    // evaluation. Bytes 12 34 give 0x1234; a lone last byte 12 gives 0x1200.
    uint16_t wHigh = Byte();
    return static_cast<uint16_t>(wHigh << 8 | Byte());
}

uint32_t InputReader::Long()
{
    uint32_t dwHigh = Word();
    return dwHigh << 16 | Word();
}

std::string InputReader::Bytes(size_t nCount)
{
    // Comparing with what is left, instead of adding nCount to the position, cannot overflow for a
    // huge nCount.
    size_t nLeft = m_nPos < m_nSize ? m_nSize - m_nPos : 0;
    size_t nTake = nCount < nLeft ? nCount : nLeft;
    std::string bytes(reinterpret_cast<const char*>(m_pData) + m_nPos, nTake);
    m_nPos += nTake;
    return bytes;
}

std::string InputReader::Rest()
{
    // The whole size is at least what is left, and Bytes cuts it down.
    return Bytes(m_nSize);
}

void Fail(const std::string& strWhat)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", strWhat.c_str());
    std::abort();
}

void RequireIdle(const FakeWindow& window)
{
    Require(window.m_nState == TS_IDLE, "the transfer is idle at the end");
    Require(window.m_pPort == nullptr, "the port object is freed at the end");
    Require(vplat::OpenHandles() == 0, "no handle is left open at the end");
    Require(window.downloadEnabled, "Download is enabled at the end");
    // The emptiness test must come first, as back() on an empty vector is undefined.
    Require(!window.progress.empty() && window.progress.back() == 0, "the bar reads 0 at the end");
    Require(window.LastStatus() == IDLE_STATUS_TEXT, "the status line reads \"Waiting to download...\" at the end");
}

DWORD TickBaseFrom(uint8_t bySelector, InputReader& in)
{
    // Only the two low bits select, so callers may pass a shifted mode byte. The default case
    // alone consumes input, four bytes, which shifts whatever is read next.
    switch (bySelector & 3) {
    case 0:
        return 0;
    case 1:
        return 0xFFFFFFFFu - 1000;
    case 2:
        return 0xFFFFFFFFu - 6000;
    default:
        return in.Long();
    }
}

void QueueAnswers(FakeWindow& window, uint8_t byBits)
{
    for (int i = 0; i < 8; ++i)
        window.answers.push_back(byBits >> i & 1 ? IDYES : IDNO);
}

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

bool DecodeHex(const std::string& strText, std::vector<uint8_t>& image)
{
    // After a false return the image still holds the pairs decoded before the bad one.
    image.clear();
    for (size_t i = 0; i + 1 < strText.size(); i += 2) {
        int nHigh = HexDigitValue(strText[i]);
        int nLow = HexDigitValue(strText[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return false;
        image.push_back(static_cast<uint8_t>(nHigh * 16 + nLow));
    }
    return true;
}

std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& image)
{
    std::vector<size_t> offsets;
    size_t nAt = 0;
    while (nAt < image.size()) {
        if (image.size() - nAt < 2)
            return {};
        offsets.push_back(nAt);
        // The length field is two bytes, high byte first, and does not count itself: 01 02 means
        // 258 bytes, so the next frame begins 260 further on. A zero length still advances by 2,
        // so the walk ends.
        nAt += 2 + 256 * static_cast<size_t>(image[nAt]) + image[nAt + 1];
    }
    // A last frame longer than the image carries nAt past the end and is refused here.
    if (nAt != image.size())
        return {};
    return offsets;
}

std::string HexOf(const std::string& bytes)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string strText;
    for (char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index.
        unsigned char c = static_cast<unsigned char>(ch);
        strText += DIGITS[c >> 4];
        strText += DIGITS[c & 15];
    }
    return strText;
}

bool StartsWith(const std::string& strText, const std::string& strStart)
{
    return strText.compare(0, strStart.size(), strStart) == 0;
}

bool EndsWith(const std::string& strText, const std::string& strEnd)
{
    // The size test keeps the subtraction from wrapping below zero.
    return strText.size() >= strEnd.size() && strText.compare(strText.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
}

std::string TextOf(const CString& str)
{
    // Passing the length keeps characters behind an embedded NUL.
    return std::string(static_cast<const char*>(str), static_cast<size_t>(str.GetLength()));
}

std::string DescriptionFrom(const std::string& strFriendlyName)
{
    size_t nOpen = strFriendlyName.find(" (");
    size_t nClose = strFriendlyName.find(')');
    // The first ")" must be the last character: "UART (COM3)" gives "UART", but "A (B) (COM3)"
    // stays whole. For an empty name size() - 1 wraps to npos, yet the test of nOpen has already
    // failed.
    if (nOpen != std::string::npos && nOpen > 0 && nClose == strFriendlyName.size() - 1)
        return strFriendlyName.substr(0, nOpen);
    return strFriendlyName;
}

std::string CarriedImageText()
{
    return std::string(g_achFirmwareText, g_nFirmwareTextSize);
}

size_t Utf8Length(const std::string& strText, size_t i, unsigned long* pulCode)
{
    const unsigned char by = static_cast<unsigned char>(strText[i]);
    size_t nLength = by < 0x80 ? 1 : by >= 0xC2 && by <= 0xDF ? 2 : by >= 0xE0 && by <= 0xEF ? 3 : by >= 0xF0 && by <= 0xF4 ? 4 : 0;
    if (nLength == 0 || i + nLength > strText.size())
        return 0;
    // The mask strips the length bits of the lead byte: E2 82 AC starts with 2 and grows to
    // 0x20AC.
    unsigned long ulCode = nLength == 1 ? by : by & (0x7F >> nLength);
    for (size_t k = 1; k < nLength; ++k) {
        const unsigned char byNext = static_cast<unsigned char>(strText[i + k]);
        if ((byNext & 0xC0) != 0x80)
            return 0;
        ulCode = ulCode << 6 | (byNext & 0x3F);
    }
    const unsigned long LOWEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // Indexed by length, LOWEST refuses overlong forms such as E0 80 80; surrogates and values
    // above 0x10FFFF fail too, leaving *pulCode untouched.
    if (ulCode < LOWEST[nLength] || (ulCode >= 0xD800 && ulCode <= 0xDFFF) || ulCode > 0x10FFFF)
        return 0;
    *pulCode = ulCode;
    return nLength;
}

}  // namespace fuzz
