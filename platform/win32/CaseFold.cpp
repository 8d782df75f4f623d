#include "platform/win32/CaseFold.h"

#include <locale.h>
#include <wctype.h>

namespace text {
namespace {

// Null when the C library has no C.UTF-8 locale: then only ASCII letters fold.
locale_t FoldLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

wchar_t FoldChar(wchar_t c) {
    if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
    if (static_cast<unsigned>(c) < 0x80) return c;
    const locale_t locale = FoldLocale();
    return locale ? static_cast<wchar_t>(::towlower_l(static_cast<wint_t>(c), locale)) : c;
}

} // namespace

std::wstring FoldCase(std::wstring_view w) {
    std::wstring out(w);
    for (wchar_t& c : out) c = FoldChar(c);
    return out;
}

} // namespace text
