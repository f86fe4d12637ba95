// carray.h: CArray, the growable array of the dialog framework, over std::vector.
#ifndef PELMORA_CARRAY_H
#define PELMORA_CARRAY_H

#include <stdexcept>
#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }

    void RemoveAll() { m_items.clear(); }

    // Appends a copy of newElement and returns its index.
    int Add(ARG_TYPE newElement)
    {
        m_items.push_back(newElement);
        return GetSize() - 1;
    }

    // Out-of-range indexes throw std::out_of_range rather than touch memory.
    const TYPE& GetAt(int nIndex) const { return m_items.at(Index(nIndex)); }
    TYPE& ElementAt(int nIndex) { return m_items.at(Index(nIndex)); }
    void SetAt(int nIndex, ARG_TYPE newElement) { ElementAt(nIndex) = newElement; }
    const TYPE& operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

    // Removes nCount elements from nIndex on; the later elements move down and keep their order.
    void RemoveAt(int nIndex, int nCount = 1)
    {
        size_t first = Index(nIndex);
        if (first >= m_items.size())
            throw std::out_of_range("CArray::RemoveAt");
        size_t last = nCount < 0 ? first : first + static_cast<size_t>(nCount);
        if (last > m_items.size())
            last = m_items.size();
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(first),
                      m_items.begin() + static_cast<std::ptrdiff_t>(last));
    }

private:
    // A negative index becomes one that at() rejects.
    static size_t Index(int nIndex) { return nIndex < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(nIndex); }

    std::vector<TYPE> m_items;
};

#endif
