#pragma once
// Type-safe printf-style formatting with the meanings of the Microsoft C runtime:
// in a wide format %s takes a wide text and %S a narrow one; in a narrow format the
// reverse. Any mismatch between directive and argument renders harmlessly.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace fmtw {

struct Arg {
    enum class Kind { Int, UInt, Double, WStr, Str, Ptr, Char, WChar };
    Kind kind = Kind::Int;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::wstring_view ws;
    std::string_view s;
    const void* p = nullptr;
};

template <class T> Arg MakeArg(const T& v) {
    using U = std::decay_t<T>;
    Arg a;
    if constexpr (std::is_same_v<U, bool>) {
        a.i = v ? 1 : 0;
    } else if constexpr (std::is_same_v<U, char>) {
        a.kind = Arg::Kind::Char;
        a.i = static_cast<unsigned char>(v);
    } else if constexpr (std::is_same_v<U, wchar_t>) {
        a.kind = Arg::Kind::WChar;
        a.i = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_enum_v<U>) {
        a.i = static_cast<std::int64_t>(v);
        a.u = static_cast<std::uint64_t>(v);
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        a.i = v;
        a.u = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<U>>(v));
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = Arg::Kind::UInt;
        a.u = v;
        a.i = static_cast<std::int64_t>(v);
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = Arg::Kind::Double;
        a.d = v;
    } else if constexpr (std::is_same_v<U, const wchar_t*> || std::is_same_v<U, wchar_t*>) {
        a.kind = Arg::Kind::WStr;
        const wchar_t* p = v;
        a.ws = p ? std::wstring_view(p) : std::wstring_view(L"(null)");
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        a.kind = Arg::Kind::Str;
        const char* p = v;
        a.s = p ? std::string_view(p) : std::string_view("(null)");
    } else if constexpr (std::is_convertible_v<const U&, std::wstring_view>) {
        a.kind = Arg::Kind::WStr;
        a.ws = std::wstring_view(v);
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        a.kind = Arg::Kind::Str;
        a.s = std::string_view(v);
    } else if constexpr (std::is_pointer_v<U>) {
        a.kind = Arg::Kind::Ptr;
        a.p = static_cast<const void*>(v);
        a.u = reinterpret_cast<std::uintptr_t>(v);
    } else {
        static_assert(sizeof(U) == 0, "unsupported format argument");
    }
    return a;
}

std::wstring FormatArgs(std::wstring_view fmt, const std::vector<Arg>& args);
std::string FormatArgs(std::string_view fmt, const std::vector<Arg>& args);

} // namespace fmtw

// FormatW(L"%s has %d", name, n): the wide printf family's result as a std::wstring.
template <class... A> std::wstring FormatW(std::wstring_view fmt, const A&... a) {
    return fmtw::FormatArgs(fmt, std::vector<fmtw::Arg>{fmtw::MakeArg(a)...});
}

// FormatA("%s has %d", name, n): the narrow printf family's result.
template <class... A> std::string FormatA(std::string_view fmt, const A&... a) {
    return fmtw::FormatArgs(fmt, std::vector<fmtw::Arg>{fmtw::MakeArg(a)...});
}
