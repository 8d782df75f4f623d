/*
 * Converts the column order between a text of hexadecimal masks and a list of table indices.
 * Reading accepts just two text lengths and completes the result, so it is always a full
 * permutation of the table.
 */
#include "app/ColumnOrder.h"

#include "platform/win32/Format.h"

namespace {

// Masks 0x1 to 0x800 take 4 x 1 + 4 x 2 + 4 x 3 = 24 digits plus 11 spaces, 35; a thirteenth,
// 0x1000, adds a space and four digits, 40.
constexpr size_t kTwelveColumnsLength = 35;
constexpr size_t kThirteenColumnsLength = 40;

// The leading hexadecimal digits of a token; 0 when there are none.
DWORD HexToken(std::wstring_view token) {
    DWORD v = 0;
    for (wchar_t c : token) {
        int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                                  : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                                           : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<DWORD>(d);
    }
    return v;
}

} // namespace

std::wstring FormatColumnOrder(std::span<const DWORD> displayMasks) {
    std::wstring text;
    for (DWORD mask : displayMasks) {
        if (!text.empty()) text += L' ';
        text += FormatW(L"%x", mask);
    }
    return text;
}

std::vector<size_t> ReadColumnOrder(std::wstring_view stored, std::span<const DWORD> tableMasks) {
    std::vector<size_t> order;
    std::vector<bool> placed(tableMasks.size(), false);
    if (stored.size() == kTwelveColumnsLength || stored.size() == kThirteenColumnsLength) {
        while (!stored.empty()) {
            size_t space = stored.find(L' ');
            std::wstring_view token = stored.substr(0, space);
            stored.remove_prefix(space == std::wstring_view::npos ? stored.size() : space + 1);
            // Two spaces in a row give an empty token, which would otherwise be looked up as mask
            // 0.
            if (token.empty()) continue;
            const DWORD mask = HexToken(token);
            for (size_t i = 0; i < tableMasks.size(); ++i) {
                if (tableMasks[i] == mask && !placed[i]) {
                    placed[i] = true;
                    order.push_back(i);
                    break;
                }
            }
        }
    }
    // A twelve-mask text leaves the thirteenth column unplaced, so it lands at the end here.
    for (size_t i = 0; i < tableMasks.size(); ++i)
        if (!placed[i]) order.push_back(i);
    return order;
}
