/*
 * Finds devices by comparing a search text with the texts of their records. SearchPattern prepares
 * the typed text once, FindDevices walks the list, and MatchesSearch tests one device. The pattern
 * has to come from SearchPattern, because only the device's side is folded during the comparison.
 */
#include "mainwnd/QuickSearch.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovDeviceList.h"
#include "platform/win32/CaseFold.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::wstring_view kWhiteSpace = L" \t\r\n\v\f";

bool Contains(std::wstring_view text, std::wstring_view pattern) {
    // An unfolded pattern such as "AB" would never be found, as the text is lower case by then. An
    // empty pattern is found at position 0 and so matches.
    return text::FoldCase(text).find(pattern) != std::wstring::npos;
}

} // namespace

std::wstring SearchPattern(std::wstring_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    // Text of white space alone gives the empty pattern; past this point both positions exist. For
    // "  AbC " they are 2 and 4, so 4 - 2 + 1 = 3 characters remain and the result is "abc".
    if (first == std::wstring_view::npos) return std::wstring();
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text::FoldCase(text.substr(first, last - first + 1));
}

bool MatchesSearch(const ovDevice& device, std::wstring_view pattern, SearchTexts texts) {
    const std::wstring candidates[] = {
        WithoutLineBreaks(device.GetModel()),
        WithoutLineBreaks(device.GetFwVersion()),
        DashedMac(device.GetMac()),
        IpToString(device.GetIPv4Address()),
        device.GetSystemName(),
        device.GetLocation(),
        device.GetHwVersion(),
        device.GetSerialNumber(),
    };
    // The order of the array matters: the narrower search takes the first six entries, so a text
    // added before Hardware Version changes what it covers.
    const size_t count = texts == SearchTexts::All ? std::size(candidates) : 6;
    return std::any_of(candidates, candidates + count, [&](const std::wstring& text) { return Contains(text, pattern); });
}

std::vector<ovDevice*> FindDevices(const ovDeviceList& list, std::wstring_view pattern) {
    std::vector<ovDevice*> found;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        if (ovDevice* device = list.GetAt(i); device && MatchesSearch(*device, pattern)) found.push_back(device);
    return found;
}
