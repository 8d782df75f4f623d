/*
 * Expands a message text with numbered inserts in one pass from left to right. Plain characters
 * are copied, an escape becomes the character it stands for, and an insert is turned into a printf
 * format of one directive, which FormatArgs renders with just the argument the number names.
 * Arguments can therefore appear in any order, repeatedly or not at all.
 */
#include "platform/win32/FormatMessageText.h"

namespace fmtw {

std::wstring FormatMessageArgs(std::wstring_view f, const std::vector<Arg>& args) {
    std::wstring out;
    for (size_t i = 0; i < f.size();) {
        if (f[i] != L'%') {
            out += f[i++];
            continue;
        }
        size_t start = i++;
        if (i >= f.size()) break;
        wchar_t c = f[i];
        if (c >= L'1' && c <= L'9') {
            size_t n = static_cast<size_t>(c - L'0');
            ++i;
            // A second digit belongs to the number: %12 is insert 12, not insert 1 followed by a
            // 2.
            if (i < f.size() && f[i] >= L'0' && f[i] <= L'9') n = n * 10 + static_cast<size_t>(f[i++] - L'0');
            std::wstring directive = L"%s";
            if (i < f.size() && f[i] == L'!') {
                size_t close = f.find(L'!', i + 1);
                if (close == std::wstring_view::npos) {
                    out.append(f.substr(start));
                    break;
                }
                directive = L"%" + std::wstring(f.substr(i + 1, close - i - 1));
                i = close + 1;
            }
            // The first digit was 1 to 9, so n is at least 1 and n - 1 cannot wrap.
            if (n > args.size()) {
                out.append(f.substr(start, i - start));
                continue;
            }
            // One directive of one argument: nothing in it can reach another argument.
            std::wstring_view d = directive;
            // With d%s between the marks the directive is %d%s, and the cut leaves %d.
            size_t pct = d.find(L'%', 1);
            if (pct != std::wstring_view::npos) d = d.substr(0, pct);
            out += FormatArgs(d, std::vector<Arg>{args[n - 1]});
            continue;
        }
        ++i;
        switch (c) {
        case L'0': return out;
        case L'n': out += L"\r\n"; break;
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        case L'b': out += L' '; break;
        default: out += c; break; // %% %. %! and a blank stand for themselves
        }
    }
    return out;
}

} // namespace fmtw
