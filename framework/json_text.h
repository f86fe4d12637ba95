// json_text.h: JSON text for --log, --json and --list --json: strings that stay valid whatever bytes they carry, and objects built field by field.
#ifndef PELMORA_JSON_TEXT_H
#define PELMORA_JSON_TEXT_H

#include <string>

// strBytes as a JSON string, quotes included. Valid UTF-8 passes as it is; quotes, backslashes
// and control characters are escaped, the C1 controls and the controls of the text's direction
// too ("\u009b", "\u202e"); each byte that is not part of valid UTF-8 becomes \u00XX with XX its
// value, so that a reader sees the byte as the character of that number (U+0080 to U+00FF) and
// the text stays valid JSON.
std::string JsonString(const std::string& strBytes);

// One JSON object, its fields in the order added.
class CJsonObject {
public:
    CJsonObject& Text(const char* pszName, const std::string& strValue);
    CJsonObject& Number(const char* pszName, long long nValue);
    CJsonObject& Boolean(const char* pszName, bool bValue);
    CJsonObject& Null(const char* pszName);
    // A value that is JSON text already: an object or an array.
    CJsonObject& Json(const char* pszName, const std::string& strJson);

    // The object, "{...}".
    std::string Close() const;

private:
    CJsonObject& Field(const char* pszName, const std::string& strJson);

    std::string m_strFields;
};

#endif
