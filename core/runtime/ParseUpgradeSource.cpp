#include "core/runtime/ParseUpgradeSource.h"

#include "core/device/UpgradeSource.h"
#include "platform/win32/TextCodec.h"

#include <cwctype>
#include <vector>

namespace {
constexpr std::size_t kTextMax = 259;

// Empty pieces are dropped, so \"host::69\" still yields two pieces. The views point into text,
// which must outlive them.
std::vector<std::wstring_view> SplitSkippingEmpty(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        // When no separator is left, end is text.size(), so start moves past it and the loop ends.
        start = end + 1;
    }
    return pieces;
}

// Leading decimal digits, as the C library reads a number.
unsigned long DecimalPrefix(std::wstring_view text) {
    unsigned long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
        if (value > 0xFFFFFFFFul)
            return 0;
    }
    return value;
}

std::wstring Cut(std::wstring_view text) {
    return std::wstring(text.substr(0, kTextMax));
}
} // namespace

void ParseUpgradeSource(std::wstring_view text, UpgradeSource* record, int mode) {
    if (mode != UPGRADE_PARSE_ADDRESS || !record)
        return;
    // Default used when the text names no port; a port without leading digits becomes 0 instead.
    record->port = 21;
    // Must be read before the scheme is stripped below.
    record->method = text::EqualsNoCase(text.substr(0, 6), L"ftp://") ? 2 : 1;
    // Each parse describes the current text only: nothing of an earlier source is kept.
    record->host.clear();
    record->folder.clear();
    if (std::size_t scheme = text.find(L"://"); scheme != std::wstring_view::npos)
        text.remove_prefix(scheme + 3);

    std::wstring_view path = text;
    // Without a slash there is no host part: the whole text becomes the file name and host stays
    // empty.
    if (std::size_t slash = text.find(L'/'); slash != std::wstring_view::npos) {
        const std::vector<std::wstring_view> pieces = SplitSkippingEmpty(text.substr(0, slash), L':');
        if (!pieces.empty())
            record->host = Cut(pieces[0]);
        if (pieces.size() > 1)
            record->port = static_cast<DWORD>(DecimalPrefix(pieces[1]));
        path = text.substr(slash + 1);
    }
    if (std::size_t last = path.rfind(L'/'); last != std::wstring_view::npos) {
        record->folder = Cut(path.substr(0, last));
        record->file = Cut(path.substr(last + 1));
    } else {
        record->file = Cut(path);
    }
}
