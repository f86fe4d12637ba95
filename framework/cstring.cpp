// cstring.cpp: CString, the program's reference-counted 8-bit string.
#include "cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Lets Text() return a reference even when m_pData is null. As a local static it is built on first
// use, so a CString used during static initialization finds it ready.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

// Positions outside the string are pulled back into it, as the dialog framework's string does.
int Clamp(int n, int lo, int hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

}  // namespace

CString::CString() = default;

CString::CString(const char* psz)
{
    // Null and "" both leave m_pData null, so an empty string made here needs no buffer.
    if (psz && *psz)
        m_pData = std::make_shared<std::string>(psz);
}

CString::CString(const char* pch, int nLength)
{
    // Copies exactly nLength bytes, with any NUL among them; Left and Mid rely on a length of 0
    // giving an empty string.
    if (pch && nLength > 0)
        m_pData = std::make_shared<std::string>(pch, static_cast<size_t>(nLength));
}

CString::CString(char ch) : m_pData(std::make_shared<std::string>(1, ch)) {}

const std::string& CString::Text() const
{
    return m_pData ? *m_pData : EmptyText();
}

// Every change in place goes through here. A buffer that other copies share is duplicated first,
// so those copies keep their text.
std::string& CString::Writable()
{
    if (!m_pData)
        m_pData = std::make_shared<std::string>();
    else if (m_pData.use_count() > 1)
        m_pData = std::make_shared<std::string>(*m_pData);
    return *m_pData;
}

int CString::GetLength() const
{
    return static_cast<int>(Text().size());
}

bool CString::IsEmpty() const
{
    return Text().empty();
}

void CString::Empty()
{
    // Gives up this string's share only; copies that use the same buffer keep it.
    m_pData.reset();
}

CString::operator const char*() const
{
    return Text().c_str();
}

char CString::GetAt(int nIndex) const
{
    const std::string& s = Text();
    // An index outside the text, GetLength() included, gives NUL instead of reading past the end.
    return nIndex >= 0 && static_cast<size_t>(nIndex) < s.size() ? s[static_cast<size_t>(nIndex)] : '\0';
}

char CString::operator[](int nIndex) const
{
    return GetAt(nIndex);
}

int CString::Find(const char* pszSub, int nStart) const
{
    const std::string& s = Text();
    // nStart may equal the length: in "abc", Find("", 3) gives 3, while a start of 4 gives -1.
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    size_t pos = s.find(pszSub, static_cast<size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(char ch, int nStart) const
{
    const std::string& s = Text();
    if (nStart < 0 || nStart > GetLength())
        return -1;
    size_t pos = s.find(ch, static_cast<size_t>(nStart));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int nCount) const
{
    nCount = Clamp(nCount, 0, GetLength());
    return CString(Text().data(), nCount);
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    // nFirst is clamped first because the room for nCount depends on it. With "abcdef", Mid(4, 10)
    // takes 2 characters, "ef", and Mid(9, 1) starts at 6 and takes none.
    nFirst = Clamp(nFirst, 0, GetLength());
    nCount = Clamp(nCount, 0, GetLength() - nFirst);
    return CString(Text().data() + nFirst, nCount);
}

void CString::MakeUpper()
{
    if (IsEmpty())
        return;
    // Only a to z change, whatever the locale; other bytes stay as they are.
    for (char& c : Writable())
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list measure;
    // The text is formatted twice, first to measure it, and a va_list cannot be used again after
    // vsnprintf has read it; hence the copy.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, measure);
    va_end(measure);
    if (n <= 0) {
        va_end(args);
        Empty();
        return;
    }
    // One byte more for the NUL that vsnprintf writes: "%d" with 42 measures 2, gets 3 bytes and
    // is cut back to 2 below.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), pszFormat, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    // Replaced only now, so an argument may point into this string's own text while it is being
    // formatted.
    m_pData = std::make_shared<std::string>(std::move(out));
}

CString& CString::operator+=(const CString& str)
{
    // Appending nothing skips Writable(), which would duplicate a shared buffer for no change.
    if (!str.IsEmpty()) {
        std::string tail = str.Text();  // str may share this string's buffer
        Writable() += tail;
    }
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    return *this += CString(psz);
}

CString& CString::operator+=(char ch)
{
    Writable() += ch;
    return *this;
}

int CString::Compare(const char* psz) const
{
    // Null compares as "". The comparison stops at the first NUL, so the operators below ignore
    // what follows one.
    return std::strcmp(*this, psz ? psz : "");
}

CString operator+(const CString& a, const CString& b)
{
    // s starts out sharing a's buffer; the append gives it its own, so a stays unchanged.
    CString s(a);
    s += b;
    return s;
}

CString operator+(const CString& a, const char* b)
{
    return a + CString(b);
}

CString operator+(const char* a, const CString& b)
{
    return CString(a) + b;
}

CString operator+(const CString& a, char b)
{
    return a + CString(b);
}

bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
