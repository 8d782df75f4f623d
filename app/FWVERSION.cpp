/*
 * Parses firmware version texts and compares the results. ParseVersion tries seven scan patterns
 * in turn, from dotted texts to compact ones, and turns the captured pieces into four numbers and
 * a code. The number helpers clamp instead of overflowing, and IsNewerThan works on the numbers
 * alone.
 */
#include "app/FWVERSION.h"

#include <climits>
#include <cwchar>

namespace {
constexpr size_t kField = 32;  // each scan field holds at most 31 characters

struct ScanFields {
    wchar_t a[kField], b[kField], c[kField], d[kField];
    void Clear() { a[0] = b[0] = c[0] = d[0] = L'\0'; }
};

// Patterns in order of preference; the first that assigns four fields wins.
int TryPattern(int index, const std::wstring& s, ScanFields& f, int& major) {
    const wchar_t* t = s.c_str();
    switch (index) {
    // V4.80(ABCD.4) gives a = 4, b = 80, c = ABCD, d = 4.
    case 0: return std::swscanf(t, L"%*l[vV]%31l[^.].%31l[^(](%31l[^.].%31l[^)])", f.a, f.b, f.c, f.d);
    case 1: return std::swscanf(t, L"%31l[^.].%31l[^(](%31l[^.].%31l[^)])", f.a, f.b, f.c, f.d);
    case 2: return std::swscanf(t, L"%31l[^.].%31l[^(](%31l[^0-9]%31l[^)])", f.a, f.b, f.c, f.d);
    // One digit is read as the major number and the rest goes to b: 480(ABCD.4) gives 4 and 80.
    case 3: return std::swscanf(t, L"%1i%31l[^(](%31l[^.].%31l[^)])", &major, f.b, f.c, f.d);
    case 4: {
        int used = 0;
        // 480ABCD4C0 gives 4, 80 and ABCD with used = 7. The %n is not counted in the result, so
        // the remainder 4C0 is copied to d and counted by hand.
        int n = std::swscanf(t, L"%1i%31l[^A-Za-z]%31l[^0-9]%n", &major, f.b, f.c, &used);
        if (n == 3 && static_cast<size_t>(used) < s.size()) {
            // At most 31 characters are taken, which leaves room for the terminating null.
            std::wstring rest = s.substr(static_cast<size_t>(used), kField - 1);
            std::wcsncpy(f.d, rest.c_str(), kField);
            ++n;
        }
        return n;
    }
    case 5: return std::swscanf(t, L"%*l[^_]_%1i%31l[^A-Z]%31l[^0-9]%1ls", &major, f.b, f.c, f.d);
    default: return std::swscanf(t, L"%*l[vV]%1i%31l[^(](%31l[^.].%31l[^)])", &major, f.b, f.c, f.d);
    }
}

std::wstring Cut(std::wstring_view text, size_t chars) { return std::wstring(text.substr(0, chars)); }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }
}  // namespace

int __FWVERSION__::DecimalValue(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Held at INT_MAX + 1 so that long digit runs cannot overflow, while -2147483648 can still
        // be reached; the positive case is lowered to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

std::optional<int> __FWVERSION__::LeadingNumber(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
    // Tells a missing number from a real zero: "abc" gives nothing, "0" gives 0.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return std::nullopt;
    return DecimalValue(text);
}

void __FWVERSION__::ParseVersion(std::wstring_view version) {
    if (version.empty()) return;
    std::wstring s(version);
    ScanFields f;
    for (int i = 0; i < 7; ++i) {
        // A pattern that fails midway may have filled some fields, which must not leak into the
        // next try.
        f.Clear();
        if (TryPattern(i, s, f, m_nMajor) == 4) break;
    }
    // The first three patterns capture the major number as text in a; the others write it
    // directly.
    if (m_nMajor < 1) m_nMajor = DecimalValue(f.a);
    // The second piece holds two numbers: 80 becomes minor 8 and patch 0.
    int b = DecimalValue(f.b);
    m_nMinor = b / 10;
    m_nPatch = b % 10;
    m_nBuild = DecimalValue(f.d);
    m_szCode = Cut(f.c, kCodeChars);
}

void __FWVERSION__::SetFirmwarePath(std::wstring_view path) { m_szFirmwarePath = Cut(path, kPathChars); }
void __FWVERSION__::SetReleaseNotePath(std::wstring_view path) { m_szReleaseNotePath = Cut(path, kPathChars); }
void __FWVERSION__::SetHwMajorVersion(std::wstring_view version) { m_szHwMajorVersion = Cut(version, kHwChars); }

bool __FWVERSION__::IsNewerThan(const __FWVERSION__& o) const {
    // The first number that differs decides, so 4.8.1 build 0 is newer than 4.8.0 build 9.
    // Unparsed images hold -1 and lose to parsed ones.
    if (m_nMajor != o.m_nMajor) return m_nMajor > o.m_nMajor;
    if (m_nMinor != o.m_nMinor) return m_nMinor > o.m_nMinor;
    if (m_nPatch != o.m_nPatch) return m_nPatch > o.m_nPatch;
    return m_nBuild > o.m_nBuild;
}
