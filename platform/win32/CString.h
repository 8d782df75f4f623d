/*
 * Wraps one std::wstring as a value type that converts implicitly from and to wide pointers and
 * views. The pointers, views and references it hands out refer to m_s itself, so they hold only
 * until the string is changed or destroyed. Short accessors are inline here; searching, slicing
 * and case work are defined in the source file.
 */
#pragma once
// The wide string class of the program, with the few operations its code uses.
#include "platform/win32/Format.h"

#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    // A null pointer becomes an empty string; std::wstring must not be built from null.
    CString(const wchar_t* s) : m_s(s ? s : L"") {}
    CString(std::wstring s) : m_s(std::move(s)) {}
    CString(std::wstring_view s) : m_s(s) {}

    // The result is complete before m_s is assigned, so the old text may be among the arguments.
    template <class... A> void Format(std::wstring_view fmt, const A&... a) { m_s = FormatW(fmt, a...); }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const wchar_t* GetString() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }
    operator std::wstring_view() const { return m_s; }
    const std::wstring& str() const { return m_s; }
    std::wstring& str() { return m_s; }

    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // throws too.
    wchar_t GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    int Find(wchar_t c, int start = 0) const;
    int Find(std::wstring_view sub, int start = 0) const;
    int ReverseFind(wchar_t c) const;
    CString Left(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int n) const;
    CString Right(int n) const;
    CString& MakeLower();
    CString& MakeUpper();
    CString& Trim();
    int Replace(std::wstring_view from, std::wstring_view to);
    // Case-insensitive comparison: <0, 0, >0.
    int CompareNoCase(std::wstring_view other) const;

    CString& operator+=(std::wstring_view s) { m_s += s; return *this; }
    CString& operator+=(wchar_t c) { m_s += c; return *this; }
    friend CString operator+(const CString& a, std::wstring_view b) { return CString(a.m_s + std::wstring(b)); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // Null compares equal to an empty string, in line with the constructor.
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.m_s <=> b.m_s; }

private:
    std::wstring m_s;
};
