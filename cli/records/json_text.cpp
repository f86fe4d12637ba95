// json_text.cpp: escaping of JSON strings byte by byte, with a UTF-8 check, and the object builder.
#include "json_text.h"

#include <cmath>
#include <cstdio>

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

std::string EscapedByte(unsigned char by)
{
    return std::string("\\u00") + HEX_DIGITS[by >> 4] + HEX_DIGITS[by & 0x0F];
}

// The length of the valid UTF-8 sequence at p (at most nLeft bytes), or 0 when there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* p, size_t nLeft)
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
    return ulCode < ulLowest || bSurrogate || ulCode > 0x10FFFF ? 0 : nLength;
}

}  // namespace

std::string JsonString(const std::string& strBytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data());
    const size_t n = strBytes.size();
    std::string strJson = "\"";
    for (size_t i = 0; i < n;) {
        unsigned char by = p[i];
        if (by >= 0x80) {
            size_t nSequence = Utf8SequenceLength(p + i, n - i);
            if (nSequence == 0) {
                strJson += EscapedByte(by);
                ++i;
            } else {
                strJson.append(strBytes, i, nSequence);
                i += nSequence;
            }
            continue;
        }
        switch (by) {
        case '"':
            strJson += "\\\"";
            break;
        case '\\':
            strJson += "\\\\";
            break;
        case '\n':
            strJson += "\\n";
            break;
        case '\r':
            strJson += "\\r";
            break;
        case '\t':
            strJson += "\\t";
            break;
        default:
            // DEL is no control character to JSON, but a terminal that shows the text may take it as one.
            if (by < 0x20 || by == 0x7F)
                strJson += EscapedByte(by);
            else
                strJson += static_cast<char>(by);
        }
        ++i;
    }
    return strJson + "\"";
}

CJsonObject& CJsonObject::Field(const char* pszName, const std::string& strJson)
{
    if (!m_strFields.empty())
        m_strFields += ',';
    m_strFields += JsonString(pszName) + ':' + strJson;
    return *this;
}

CJsonObject& CJsonObject::Text(const char* pszName, const std::string& strValue)
{
    return Field(pszName, JsonString(strValue));
}

CJsonObject& CJsonObject::Number(const char* pszName, long long nValue)
{
    return Field(pszName, std::to_string(nValue));
}

CJsonObject& CJsonObject::Decimal(const char* pszName, double dValue, int nDecimals)
{
    // JSON has no infinity nor NaN, which a reply such as "VER 1e999" can give.
    if (!std::isfinite(dValue))
        return Null(pszName);
    char szValue[64];
    std::snprintf(szValue, sizeof szValue, "%.*f", nDecimals, dValue);
    return Field(pszName, szValue);
}

CJsonObject& CJsonObject::Boolean(const char* pszName, bool bValue)
{
    return Field(pszName, bValue ? "true" : "false");
}

CJsonObject& CJsonObject::Null(const char* pszName)
{
    return Field(pszName, "null");
}

CJsonObject& CJsonObject::Json(const char* pszName, const std::string& strJson)
{
    return Field(pszName, strJson);
}

std::string CJsonObject::Close() const
{
    return "{" + m_strFields + "}";
}
