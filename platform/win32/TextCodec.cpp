/*
 * Converts between wide text and UTF-8, UTF-16LE and Latin-1, and measures, cuts and compares wide
 * text. One wchar_t is taken as a whole code point, so surrogate pairs occur only in the UTF-16
 * bytes and counts. The Unicode conversions put U+FFFD in place of what they cannot represent and
 * go on; the one to Latin-1 gives no result instead.
 */
#include "platform/win32/TextCodec.h"

#include <cstring>

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks one to four bytes by the size of the code point. U+20AC takes the third branch and becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string ToUtf8(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (wchar_t c : w) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::wstring FromUtf8(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The leading bits give the count of bytes that follow; -1 marks a continuation byte or
        // one that cannot start a character.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        // A character cut off by the end of the text is refused before its bytes are read.
        bool ok = i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point for each length. C0 80 decodes to 0, below 0x80, and is refused
        // as an overlong form.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += static_cast<wchar_t>(kReplacement);
            // Moves on by one byte only, so a good character after a broken start is kept: C3 41
            // gives U+FFFD and "A".
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// Writes no byte order mark; a caller that wants one must add it.
std::string ToUtf16Le(std::wstring_view w) {
    std::string out;
    out.reserve(w.size() * 2);
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (wchar_t c : w) {
        auto cp = static_cast<std::uint32_t>(c);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp >= 0x10000) {
            // The 20 bits left are halved over two units: U+1F600 leaves 0xF600 and gives D83D and
            // DE00.
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::wstring FromUtf16Le(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    // An odd last byte is dropped.
    size_t n = bytes.size() / 2;
    auto at = [&bytes](size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8);
    };
    for (size_t k = 0; k < n; ++k) {
        std::uint32_t u = at(k);
        // A high unit counts only with a low one right behind it; a lone half falls to the next
        // branch and becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::wstring FromLatin1(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    // Through unsigned char, so that E9 becomes U+00E9 and not a negative value.
    for (char c : bytes) out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

size_t Utf16Length(std::wstring_view w) {
    size_t units = 0;
    for (wchar_t c : w) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// Cuts between characters, so no surrogate pair is split. With a limit of 2, "a" followed by
// U+1F600 gives only "a", as the pair would need 3. The result points into the given text, which
// must outlive it.
std::wstring_view CutToUtf16(std::wstring_view w, size_t maxUnits) {
    size_t units = 0, n = 0;
    for (; n < w.size(); ++n) {
        const size_t next = units + (static_cast<std::uint32_t>(w[n]) > 0xFFFF ? 2 : 1);
        if (next > maxUnits) break;
        units = next;
    }
    return w.substr(0, n);
}

std::optional<std::string> ToLatin1(std::wstring_view w) {
    std::string out;
    // One byte per character, so the string never grows past this and leaves no partial copies
    // behind for the wipe below to miss.
    out.reserve(w.size());
    for (wchar_t c : w) {
        if (static_cast<std::uint32_t>(c) > 0xFF) {
            explicit_bzero(out.data(), out.size()); // the text may be a password
            return std::nullopt;
        }
        out += static_cast<char>(static_cast<unsigned char>(c));
    }
    return out;
}

// Changes only A to Z, whatever the locale; accented letters keep their case, so names that differ
// in it stay different.
std::wstring ToLowerAscii(std::wstring_view w) {
    std::wstring out(w);
    for (auto& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // Lowering keeps the length, so texts of unequal length are settled without making copies.
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

} // namespace text
