// cstring.h: CString, the program's reference-counted 8-bit string.
#ifndef PELMORA_CSTRING_H
#define PELMORA_CSTRING_H

#include <memory>
#include <string>

class CString {
public:
    CString();
    CString(const char* psz);
    CString(const char* pch, int nLength);
    CString(char ch);

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();

    // Text up to the first NUL; valid until this string is next changed.
    operator const char*() const;
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const;

    // Index of the first occurrence at or after nStart, or -1.
    int Find(const char* pszSub, int nStart = 0) const;
    int Find(char ch, int nStart = 0) const;

    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    void MakeUpper();

    // printf-style; the format must be a constant of the program, never outside text.
    void Format(const char* pszFormat, ...);

    CString& operator+=(const CString& str);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);

    // Byte-wise comparison: negative, zero or positive like strcmp.
    int Compare(const char* psz) const;

private:
    const std::string& Text() const;
    std::string& Writable();

    // Copies share one buffer until one of them changes.
    std::shared_ptr<std::string> m_pData;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);

#endif
