/*
 * Carries the int-based string interface over to std::wstring. Pos turns npos into -1 on the way
 * out, and Clamp forces positions and counts into 0 to the length on the way in, so out-of-range
 * arguments shorten a result instead of throwing. Find, Left, Mid and Right leave the string
 * alone; the Make functions, Trim and Replace edit it in place.
 */
#include "platform/win32/CString.h"

#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cwctype>

namespace {
int Pos(size_t p) { return p == std::wstring::npos ? -1 : static_cast<int>(p); }
size_t Clamp(int v, size_t size) { return v < 0 ? 0 : std::min(static_cast<size_t>(v), size); }
} // namespace

int CString::Find(wchar_t c, int start) const { return Pos(m_s.find(c, Clamp(start, m_s.size()))); }
int CString::Find(std::wstring_view sub, int start) const { return Pos(m_s.find(sub, Clamp(start, m_s.size()))); }
int CString::ReverseFind(wchar_t c) const { return Pos(m_s.rfind(c)); }
CString CString::Left(int n) const { return CString(m_s.substr(0, Clamp(n, m_s.size()))); }
CString CString::Mid(int first) const { return CString(m_s.substr(Clamp(first, m_s.size()))); }
CString CString::Mid(int first, int n) const {
    // substr cuts a count that runs past the end: Mid(3, 10) on "abcde" gives "de".
    return CString(m_s.substr(Clamp(first, m_s.size()), Clamp(n, m_s.size())));
}
CString CString::Right(int n) const {
    size_t k = Clamp(n, m_s.size());
    return CString(m_s.substr(m_s.size() - k));
}
CString& CString::MakeLower() {
    for (auto& c : m_s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}
CString& CString::MakeUpper() {
    for (auto& c : m_s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}
CString& CString::Trim() {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    size_t b = 0, e = m_s.size();
    while (b < e && blank(m_s[b])) ++b;
    while (e > b && blank(m_s[e - 1])) --e;
    m_s = m_s.substr(b, e - b);
    return *this;
}
int CString::Replace(std::wstring_view from, std::wstring_view to) {
    // An empty pattern matches at every position, so the loop below would never end.
    if (from.empty()) return 0;
    int n = 0;
    // The search resumes behind the inserted text, so replacing "a" with "aa" in "aba" stops at
    // "aabaa" and returns 2.
    for (size_t p = m_s.find(from); p != std::wstring::npos; p = m_s.find(from, p + to.size())) {
        m_s.replace(p, from.size(), to);
        ++n;
    }
    return n;
}
int CString::CompareNoCase(std::wstring_view other) const {
    std::wstring a = text::ToLowerAscii(m_s), b = text::ToLowerAscii(other);
    return a < b ? -1 : a == b ? 0 : 1;
}
