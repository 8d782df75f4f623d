/*
 * Keeps texts in a vector in the order AddTail received them. ElementAt throws std::out_of_range
 * for a bad index, also for a negative one, which becomes a huge size_t.
 */
#pragma once
// A list of texts in insertion order.
#include "platform/win32/CString.h"
#include "platform/win32/WinTypes.h"

#include <vector>

class CStringList {
public:
    // The block size has no effect here.
    explicit CStringList(int blockSize = 10) { (void)blockSize; }
    void AddTail(const CString& s) { m_items.push_back(s); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    void RemoveAll() { m_items.clear(); }
    const CString& ElementAt(int i) const { return m_items.at(static_cast<size_t>(i)); }
    CString& ElementAt(int i) { return m_items.at(static_cast<size_t>(i)); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CString> m_items;
};
