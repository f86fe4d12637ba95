// shown_text.cpp: the escapes of the controls in a line for a person.
#include "shown_text.h"

#include "utf8_text.h"

namespace {

// Copies text to a new string while writing controls and invalid bytes as escapes. ShownText walks
// the bytes once: ASCII is settled from the byte alone, anything higher goes through
// Utf8SequenceLength, and IsHiddenControl then picks out the valid characters that still need an
// escape.
const char HEX_DIGITS[] = "0123456789abcdef";
const unsigned char ESCAPE = 0x1B;
const unsigned char DELETE = 0x7F;

std::string HexEscape(unsigned long ulCode, int nDigits)
{
    std::string strEscape = nDigits == 2 ? "\\x" : "\\u";
    // Takes the hex digits from the highest down: 0x202e with four digits uses shifts 12, 8, 4 and
    // 0.
    for (int nShift = 4 * (nDigits - 1); nShift >= 0; nShift -= 4)
        strEscape += HEX_DIGITS[ulCode >> nShift & 0x0F];
    return strEscape;
}

std::string ControlEscape(unsigned char by)
{
    switch (by) {
    case ESCAPE:
        return "\\e";
    case '\t':
        return "\\t";
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    default:
        return HexEscape(by, 2);
    }
}

}  // namespace

std::string ShownText(const std::string& strBytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data());
    const size_t n = strBytes.size();
    std::string strShown;
    strShown.reserve(n);
    for (size_t i = 0; i < n;) {
        const unsigned char by = p[i];
        if (by < 0x20 || by == DELETE) {
            strShown += ControlEscape(by);
            ++i;
            continue;
        }
        if (by < 0x80) {
            strShown += static_cast<char>(by);
            ++i;
            continue;
        }
        unsigned long ulCode = 0;
        const size_t nSequence = Utf8SequenceLength(p + i, n - i, &ulCode);
        // Only the one bad byte is escaped, so that reading resumes at the next byte and a valid
        // character right after it is kept.
        if (nSequence == 0) {
            strShown += HexEscape(by, 2);
            ++i;
            continue;
        }
        // Hidden controls up to 0xFF are the C1 ones and take two digits: the bytes C2 9B give
        // \x9b, the same as a bare 9B.
        if (!IsHiddenControl(ulCode))
            strShown.append(strBytes, i, nSequence);
        else
            strShown += HexEscape(ulCode, ulCode <= 0xFF ? 2 : 4);
        i += nSequence;
    }
    return strShown;
}
