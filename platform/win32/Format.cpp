/*
 * Expands printf-style directives over a vector of tagged arguments, so a value is read by its own
 * kind and a mismatched directive cannot misread memory. FormatArgs scans the format, gathers
 * flags, width, precision and length into a Spec, and gives it with the next argument to Render.
 * Render picks a formatter by the type letter and falls back to another form where letter and kind
 * disagree; most results then pass through Pad for the width. Stars and values draw on the same
 * argument index, which only moves forward.
 */
#include "platform/win32/Format.h"

#include "platform/win32/TextCodec.h"

#include <algorithm>
#include <cstdio>

namespace fmtw {
namespace {

// A directive's width or precision never allocates more than this.
constexpr int kMaxField = 4096;

// In width and precision -1 means not given, which differs from 0: a precision of 0 prints no
// digits for the integer 0.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    enum class Len { None, H, HH, L, LL, I64, Size } len = Len::None;
    wchar_t type = 0;
};

// ToWide and NaturalText call each other for kinds they do not handle, so a kind added to Arg
// needs a case in one of them or they recurse without end.
std::wstring NaturalText(const Arg& a);

std::wstring ToWide(const Arg& a) {
    switch (a.kind) {
    case Arg::Kind::WStr: return std::wstring(a.ws);
    case Arg::Kind::Str: return text::FromUtf8(a.s);
    default: return NaturalText(a);
    }
}

std::int64_t SignedValue(const Arg& a, Spec::Len len) {
    std::int64_t v = a.kind == Arg::Kind::UInt ? static_cast<std::int64_t>(a.u) : a.i;
    switch (len) {
    case Spec::Len::HH: return static_cast<std::int8_t>(v);
    case Spec::Len::H: return static_cast<std::int16_t>(v);
    case Spec::Len::LL:
    case Spec::Len::I64:
    case Spec::Len::Size: return v;
    // No length and a single l both cut to 32 bits, as on Windows where long has 32: %ld with
    // 4294967297 prints 1.
    default: return static_cast<std::int32_t>(v);
    }
}

std::uint64_t UnsignedValue(const Arg& a, Spec::Len len) {
    std::uint64_t v = a.kind == Arg::Kind::UInt || a.kind == Arg::Kind::Ptr ? a.u : static_cast<std::uint64_t>(a.i);
    switch (len) {
    case Spec::Len::HH: return static_cast<std::uint8_t>(v);
    case Spec::Len::H: return static_cast<std::uint16_t>(v);
    case Spec::Len::LL:
    case Spec::Len::I64:
    case Spec::Len::Size: return v;
    // A negative argument wraps at the chosen size: -1 prints 4294967295 with %u and ff with %hhx.
    default: return static_cast<std::uint32_t>(v);
    }
}

bool IsNumber(const Arg& a) {
    return a.kind == Arg::Kind::Int || a.kind == Arg::Kind::UInt || a.kind == Arg::Kind::Char ||
           a.kind == Arg::Kind::WChar || a.kind == Arg::Kind::Ptr;
}

std::wstring Digits(std::uint64_t v, unsigned base, bool upper) {
    const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring out;
    // The body runs once even for 0, which gives "0" and not an empty string.
    do {
        out.insert(out.begin(), set[v % base]);
        v /= base;
    } while (v);
    return out;
}

std::wstring Pad(std::wstring body, const Spec& s, std::wstring_view prefix = {}, bool numeric = false) {
    int total = static_cast<int>(body.size() + prefix.size());
    // A width of -1 is never above the total, so it needs no case of its own.
    if (s.width <= total) return std::wstring(prefix) + body;
    size_t fill = static_cast<size_t>(s.width - total);
    if (s.left) return std::wstring(prefix) + body + std::wstring(fill, L' ');
    // Zeros go between the sign and the digits: -5 with %04d becomes "-005". Left alignment wins
    // over zero fill, a given precision switches it off, and text is filled with spaces.
    if (s.zero && numeric && s.precision < 0) return std::wstring(prefix) + std::wstring(fill, L'0') + body;
    return std::wstring(fill, L' ') + std::wstring(prefix) + body;
}

std::wstring FormatInteger(const Arg& a, const Spec& s) {
    std::wstring prefix;
    std::wstring body;
    bool isSigned = s.type == L'd' || s.type == L'i';
    if (isSigned) {
        std::int64_t v = SignedValue(a, s.len);
        // Negation is done unsigned because the smallest 64-bit value has no positive signed
        // counterpart.
        std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        body = Digits(mag, 10, false);
        if (v < 0) prefix = L"-";
        else if (s.plus) prefix = L"+";
        else if (s.space) prefix = L" ";
    } else {
        std::uint64_t v = UnsignedValue(a, s.len);
        unsigned base = s.type == L'o' ? 8 : (s.type == L'x' || s.type == L'X') ? 16 : 10;
        body = Digits(v, base, s.type == L'X');
        if (s.alt && v != 0 && base == 16) prefix = s.type == L'X' ? L"0X" : L"0x";
        // The octal zero joins the body, not the prefix, so it counts towards the precision
        // applied below.
        if (s.alt && base == 8 && body != L"0") body.insert(body.begin(), L'0');
    }
    // Precision is the least number of digits: 7 with %.3d gives "007".
    if (s.precision >= 0) {
        if (s.precision == 0 && body == L"0") body.clear();
        while (static_cast<int>(body.size()) < s.precision) body.insert(body.begin(), L'0');
    }
    return Pad(body, s, prefix, true);
}

std::wstring FormatDouble(const Arg& a, const Spec& s) {
    double v = a.kind == Arg::Kind::Double ? a.d
               : a.kind == Arg::Kind::UInt  ? static_cast<double>(a.u)
                                            : static_cast<double>(a.i);
    // Rebuilds a narrow directive for snprintf. The length is left out because the value is
    // already a double, and s.type must be a floating-point letter, as the callers here ensure.
    std::string spec = "%";
    if (s.left) spec += '-';
    if (s.plus) spec += '+';
    if (s.space) spec += ' ';
    if (s.alt) spec += '#';
    if (s.zero) spec += '0';
    if (s.width >= 0) spec += std::to_string(s.width);
    if (s.precision >= 0) spec += "." + std::to_string(s.precision);
    spec += static_cast<char>(s.type);
    // Width and precision are capped at kMaxField and the largest double has 309 digits before the
    // point, so the longest output fits.
    char buf[kMaxField * 2 + 512];
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), v);
    if (n < 0) return L"";
    return text::FromUtf8(std::string_view(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
}

std::wstring FormatString(const Arg& a, const Spec& s) {
    std::wstring body = ToWide(a);
    // For text, precision is an upper limit: "abcdef" with %.3s gives "abc".
    if (s.precision >= 0 && static_cast<int>(body.size()) > s.precision) body.resize(static_cast<size_t>(s.precision));
    return Pad(body, s);
}

std::wstring FormatChar(const Arg& a, const Spec& s) {
    std::wstring body;
    if (IsNumber(a)) {
        std::uint32_t cp = static_cast<std::uint32_t>(a.kind == Arg::Kind::UInt ? a.u : static_cast<std::uint64_t>(a.i));
        // %c in a wide format and %C in a narrow one take a wide character; the others one byte.
        if (s.len == Spec::Len::H || (a.kind == Arg::Kind::Char)) cp &= 0xFF;
        // Surrogates and values beyond Unicode become U+FFFD; an int of -1 arrives here as
        // 0xFFFFFFFF and ends the same way.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        // Character 0 adds nothing, so the result gets no embedded terminator, though the width is
        // still filled.
        if (cp != 0) body.push_back(static_cast<wchar_t>(cp));
    } else {
        body = ToWide(a).substr(0, 1);
    }
    return Pad(body, s);
}

std::wstring FormatPointer(const Arg& a, const Spec& s) {
    // Pointers print as 16 upper-case hex digits without 0x, so 0x1F gives 000000000000001F.
    std::wstring body = Digits(a.u, 16, true);
    while (body.size() < 16) body.insert(body.begin(), L'0');
    return Pad(body, s);
}

std::wstring NaturalText(const Arg& a) {
    Spec s;
    switch (a.kind) {
    // The 64-bit length keeps a large value whole; the default would cut it to 32 bits.
    case Arg::Kind::Int: s.type = L'd'; s.len = Spec::Len::LL; return FormatInteger(a, s);
    case Arg::Kind::UInt: s.type = L'u'; s.len = Spec::Len::LL; return FormatInteger(a, s);
    case Arg::Kind::Double: s.type = L'g'; return FormatDouble(a, s);
    case Arg::Kind::Char:
    case Arg::Kind::WChar: s.type = L'c'; return FormatChar(a, s);
    case Arg::Kind::Ptr: return FormatPointer(a, s);
    default: return ToWide(a);
    }
}

std::wstring Render(const Arg& a, const Spec& s) {
    switch (s.type) {
    case L'd': case L'i': case L'u': case L'o': case L'x': case L'X':
        // A double under an integer directive is rounded, not reinterpreted: 2.7 with %d prints
        // "3". The directive's own flags and width are dropped.
        if (a.kind == Arg::Kind::Double) return FormatDouble(a, Spec{.precision = 0, .type = L'f'});
        return IsNumber(a) ? FormatInteger(a, s) : FormatString(a, Spec{.width = s.width, .type = L's'});
    case L'f': case L'F': case L'e': case L'E': case L'g': case L'G': case L'a': case L'A':
        return IsNumber(a) || a.kind == Arg::Kind::Double ? FormatDouble(a, s) : FormatString(a, Spec{.type = L's'});
    case L'c': case L'C': return FormatChar(a, s);
    case L's': case L'S': case L'Z':
        // A number under %s prints in its natural form, padded to the width; the precision does
        // not shorten it.
        return IsNumber(a) || a.kind == Arg::Kind::Double ? Pad(NaturalText(a), s) : FormatString(a, s);
    case L'p': return IsNumber(a) ? FormatPointer(a, s) : FormatString(a, Spec{.type = L's'});
    default: return {};
    }
}

int ReadNumber(std::wstring_view f, size_t& i) {
    long v = 0;
    while (i < f.size() && f[i] >= L'0' && f[i] <= L'9') {
        // Holding the value at the cap prevents overflow while further digits are still consumed:
        // 99999 yields 4096. With no digits the result is 0, so "%.f" means precision 0.
        v = std::min<long>(v * 10 + (f[i] - L'0'), kMaxField);
        ++i;
    }
    return static_cast<int>(v);
}

int StarValue(const std::vector<Arg>& args, size_t& next) {
    // -1 tells the caller that no usable number was there. An argument that is not a number is
    // still used up.
    if (next >= args.size()) return -1;
    const Arg& a = args[next++];
    if (!IsNumber(a)) return -1;
    std::int64_t v = a.kind == Arg::Kind::UInt ? static_cast<std::int64_t>(std::min<std::uint64_t>(a.u, kMaxField)) : a.i;
    return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxField, kMaxField));
}

} // namespace

std::wstring FormatArgs(std::wstring_view f, const std::vector<Arg>& args) {
    std::wstring out;
    size_t next = 0;
    for (size_t i = 0; i < f.size();) {
        if (f[i] != L'%') {
            out += f[i++];
            continue;
        }
        size_t start = i++;
        if (i < f.size() && f[i] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        Spec s;
        for (; i < f.size(); ++i) {
            wchar_t c = f[i];
            if (c == L'-') s.left = true;
            else if (c == L'+') s.plus = true;
            else if (c == L' ') s.space = true;
            else if (c == L'#') s.alt = true;
            else if (c == L'0') s.zero = true;
            else break;
        }
        if (i < f.size() && f[i] == L'*') {
            ++i;
            s.width = StarValue(args, next);
            // A negative star width means left alignment: -8 becomes width 8 with left set. -1 is
            // kept as the mark for no value.
            if (s.width < 0 && s.width != -1) { s.left = true; s.width = -s.width; }
        } else if (i < f.size() && f[i] >= L'1' && f[i] <= L'9') {
            s.width = ReadNumber(f, i);
        }
        if (i < f.size() && f[i] == L'.') {
            ++i;
            if (i < f.size() && f[i] == L'*') {
                ++i;
                // A negative result counts as no precision, since the formatters test for 0 or
                // more.
                s.precision = StarValue(args, next);
            } else {
                s.precision = ReadNumber(f, i);
            }
        }
        if (f.substr(i, 3) == L"I64") { s.len = Spec::Len::I64; i += 3; }
        else if (f.substr(i, 3) == L"I32") { i += 3; }
        else if (f.substr(i, 2) == L"ll") { s.len = Spec::Len::LL; i += 2; }
        else if (f.substr(i, 2) == L"hh") { s.len = Spec::Len::HH; i += 2; }
        else if (i < f.size()) {
            switch (f[i]) {
            case L'h': s.len = Spec::Len::H; ++i; break;
            case L'l': case L'w': case L'L': s.len = Spec::Len::L; ++i; break;
            case L'I': case L'z': case L'j': case L't': s.len = Spec::Len::Size; ++i; break;
            default: break;
            }
        }
        if (i >= f.size()) {
            // A directive cut off by the end of the format is copied as it stands, so "50%" stays
            // "50%".
            out.append(f.substr(start));
            break;
        }
        s.type = f[i++];
        // The directive disappears from the output and takes no value argument.
        if (s.type == L'n') continue; // writing through %n is never honoured
        if (std::wstring_view(L"diouxXfFeEgGaAcCsSZp").find(s.type) == std::wstring_view::npos) {
            // An unknown type letter leaves the directive's text in the output, and the next
            // argument stays for the next directive.
            out.append(f.substr(start, i - start));
            continue;
        }
        if (next >= args.size()) continue; // a directive without an argument renders nothing
        out += Render(args[next++], s);
    }
    return out;
}

std::string FormatArgs(std::string_view fmt, const std::vector<Arg>& args) {
    // The converted format is a temporary that lives until the whole expression ends, so the view
    // on it stays valid during the call.
    return text::ToUtf8(FormatArgs(std::wstring_view(text::FromUtf8(fmt)), args));
}

} // namespace fmtw
