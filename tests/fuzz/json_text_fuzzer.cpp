// json_text_fuzzer.cpp: fuzz target: the JSON strings of --log and --json for any bytes. Each must
// be a valid JSON string (RFC 8259) in valid UTF-8, and must give back the input: its characters
// are the input's valid UTF-8 as it was, and each \u00XX of a byte that is not UTF-8 stands for
// that byte. The same holds for a name and a value in an object.
//
// Input: the bytes of the string.
#include "fuzz_support.h"
#include "json_text.h"

using namespace fuzz;

namespace {

// The length of the UTF-8 sequence that begins at strText[i], 0 when none valid does.
size_t Utf8Length(const std::string& strText, size_t i)
{
    const unsigned char by = static_cast<unsigned char>(strText[i]);
    size_t nLength = by < 0x80 ? 1 : by >= 0xC2 && by <= 0xDF ? 2 : by >= 0xE0 && by <= 0xEF ? 3 : by >= 0xF0 && by <= 0xF4 ? 4 : 0;
    if (nLength == 0 || i + nLength > strText.size())
        return 0;
    unsigned long ulCode = nLength == 1 ? by : by & (0x7F >> nLength);
    for (size_t k = 1; k < nLength; ++k) {
        const unsigned char byNext = static_cast<unsigned char>(strText[i + k]);
        if ((byNext & 0xC0) != 0x80)
            return 0;
        ulCode = ulCode << 6 | (byNext & 0x3F);
    }
    const unsigned long LOWEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ulCode < LOWEST[nLength] || (ulCode >= 0xD800 && ulCode <= 0xDFFF) || ulCode > 0x10FFFF)
        return 0;
    return nLength;
}

// Reads the JSON string at strJson[*pi] and gives the bytes that it stands for.
std::string ReadString(const std::string& strJson, size_t* pi)
{
    size_t i = *pi;
    Require(i < strJson.size() && strJson[i] == '"', "a string opens with a quote");
    ++i;
    std::string strBytes;
    for (;;) {
        Require(i < strJson.size(), "a string is closed");
        const unsigned char by = static_cast<unsigned char>(strJson[i]);
        if (by == '"')
            break;
        Require(by >= 0x20, "no raw control character in a string");
        if (by != '\\') {
            size_t nLength = Utf8Length(strJson, i);
            Require(nLength > 0, "a string is valid UTF-8");
            strBytes.append(strJson, i, nLength);
            i += nLength;
            continue;
        }
        Require(i + 1 < strJson.size(), "an escape is complete");
        const char cEscape = strJson[i + 1];
        i += 2;
        const std::string SIMPLE = "\"\\/bfnrt";
        const std::string MEANS = "\"\\/\b\f\n\r\t";
        size_t nSimple = SIMPLE.find(cEscape);
        if (nSimple != std::string::npos) {
            strBytes += MEANS[nSimple];
            continue;
        }
        Require(cEscape == 'u' && i + 4 <= strJson.size(), "an escape is one that JSON knows");
        int nCode = 0;
        for (size_t k = 0; k < 4; ++k) {
            int nDigit = HexDigitValue(strJson[i + k]);
            Require(nDigit >= 0, "\\u takes four hexadecimal digits");
            nCode = nCode << 4 | nDigit;
        }
        i += 4;
        // The writer escapes only control characters and the bytes that are not UTF-8.
        Require(nCode < 0x100, "\\u stands for one byte");
        strBytes += static_cast<char>(nCode);
    }
    *pi = i + 1;
    return strBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strInput(reinterpret_cast<const char*>(pData), nSize);

    const std::string strJson = JsonString(strInput);
    size_t i = 0;
    Require(ReadString(strJson, &i) == strInput, "the string gives back its bytes");
    Require(i == strJson.size(), "nothing follows the string");

    const std::string strObject = CJsonObject().Text(strInput.c_str(), strInput).Close();
    const std::string strName = strInput.substr(0, strInput.find('\0'));
    i = 0;
    Require(strObject[i++] == '{', "an object opens with a brace");
    Require(ReadString(strObject, &i) == strName, "the name gives back its bytes");
    Require(strObject[i++] == ':', "a colon follows the name");
    Require(ReadString(strObject, &i) == strInput, "the value gives back its bytes");
    Require(i + 1 == strObject.size() && strObject[i] == '}', "the object closes after its field");
    return 0;
}
