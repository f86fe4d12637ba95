// json_text.cpp: escaping of JSON strings byte by byte, with a UTF-8 check, and the object builder.
#include "json_text.h"

#include "utf8_text.h"

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

// A character by its number, as \u202e.
std::string EscapedCharacter(unsigned long ulCode)
{
    std::string strEscape = "\\u";
    for (int nShift = 12; nShift >= 0; nShift -= 4)
        strEscape += HEX_DIGITS[ulCode >> nShift & 0x0F];
    return strEscape;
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
            unsigned long ulCode = 0;
            size_t nSequence = Utf8SequenceLength(p + i, n - i, &ulCode);
            if (nSequence == 0) {
                strJson += EscapedCharacter(by);
                ++i;
                continue;
            }
            // Valid JSON either way, but a reader that shows the text must not meet them raw.
            if (IsHiddenControl(ulCode))
                strJson += EscapedCharacter(ulCode);
            else
                strJson.append(strBytes, i, nSequence);
            i += nSequence;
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
                strJson += EscapedCharacter(by);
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
