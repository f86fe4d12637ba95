// json_text_fuzzer.cpp: fuzz target: the JSON strings of --log and --json for any bytes. Each must
// be a valid JSON string (RFC 8259) in valid UTF-8, must give back the input, and must hold no
// C1 control nor control of the text's direction raw: its characters are the input's valid UTF-8
// characters, and each byte that is not UTF-8 stands as the character of its value (\u00XX).
// The same holds for a name and a value in an object.
//
// Input: the bytes of the string.
#include "fuzz_support.h"
#include "json_text.h"

#include <vector>

using namespace fuzz;

namespace {

bool IsHidden(unsigned long ulCode)
{
    return (ulCode >= 0x80 && ulCode <= 0x9F) || ulCode == 0x061C || ulCode == 0x200E || ulCode == 0x200F ||
           (ulCode >= 0x202A && ulCode <= 0x202E) || (ulCode >= 0x2066 && ulCode <= 0x2069);
}

// The characters that a reader of the JSON string should get for strBytes.
std::vector<unsigned long> CharactersOf(const std::string& strBytes)
{
    std::vector<unsigned long> characters;
    for (size_t i = 0; i < strBytes.size();) {
        unsigned long ulCode = 0;
        size_t nLength = Utf8Length(strBytes, i, &ulCode);
        characters.push_back(nLength ? ulCode : static_cast<unsigned char>(strBytes[i]));
        i += nLength ? nLength : 1;
    }
    return characters;
}

// Reads the JSON string at strJson[*pi] and gives the characters that it stands for.
std::vector<unsigned long> ReadString(const std::string& strJson, size_t* pi)
{
    size_t i = *pi;
    Require(i < strJson.size() && strJson[i] == '"', "a string opens with a quote");
    ++i;
    std::vector<unsigned long> characters;
    for (;;) {
        Require(i < strJson.size(), "a string is closed");
        const unsigned char by = static_cast<unsigned char>(strJson[i]);
        if (by == '"')
            break;
        Require(by >= 0x20, "no raw control character in a string");
        if (by != '\\') {
            unsigned long ulCode = 0;
            size_t nLength = Utf8Length(strJson, i, &ulCode);
            Require(nLength > 0, "a string is valid UTF-8");
            Require(!IsHidden(ulCode), "no raw C1 control nor control of the direction in a string");
            characters.push_back(ulCode);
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
            characters.push_back(static_cast<unsigned char>(MEANS[nSimple]));
            continue;
        }
        Require(cEscape == 'u' && i + 4 <= strJson.size(), "an escape is one that JSON knows");
        unsigned long ulCode = 0;
        for (size_t k = 0; k < 4; ++k) {
            int nDigit = HexDigitValue(strJson[i + k]);
            Require(nDigit >= 0, "\\u takes four hexadecimal digits");
            ulCode = ulCode << 4 | static_cast<unsigned long>(nDigit);
        }
        i += 4;
        // The writer escapes only control characters, the bytes that are not UTF-8 and the
        // hidden controls, none of which needs a surrogate pair.
        Require(ulCode < 0x100 || IsHidden(ulCode), "\\u stands for a byte or a hidden control");
        characters.push_back(ulCode);
    }
    *pi = i + 1;
    return characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strInput(reinterpret_cast<const char*>(pData), nSize);

    const std::string strJson = JsonString(strInput);
    size_t i = 0;
    Require(ReadString(strJson, &i) == CharactersOf(strInput), "the string gives back its characters");
    Require(i == strJson.size(), "nothing follows the string");

    const std::string strObject = CJsonObject().Text(strInput.c_str(), strInput).Close();
    const std::string strName = strInput.substr(0, strInput.find('\0'));
    i = 0;
    Require(strObject[i++] == '{', "an object opens with a brace");
    Require(ReadString(strObject, &i) == CharactersOf(strName), "the name gives back its characters");
    Require(strObject[i++] == ':', "a colon follows the name");
    Require(ReadString(strObject, &i) == CharactersOf(strInput), "the value gives back its characters");
    Require(i + 1 == strObject.size() && strObject[i] == '}', "the object closes after its field");
    return 0;
}
