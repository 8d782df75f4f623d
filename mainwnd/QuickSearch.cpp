#include "mainwnd/QuickSearch.h"

#include "core/device/ovDevice.h"
#include "core/runtime/SharedUtils.h"
#include "core/runtime/ovDeviceList.h"
#include "platform/win32/CaseFold.h"
#include "platform/win32/Format.h"

namespace {

constexpr std::wstring_view kWhiteSpace = L" \t\r\n\v\f";

std::wstring WithoutLineBreaks(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return text;
}

bool Contains(std::wstring_view text, std::wstring_view pattern) {
    return text::FoldCase(text).find(pattern) != std::wstring::npos;
}

} // namespace

std::wstring SearchPattern(std::wstring_view text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::wstring_view::npos) return std::wstring();
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text::FoldCase(text.substr(first, last - first + 1));
}

bool MatchesSearch(const ovDevice& device, std::wstring_view pattern) {
    const BYTE* mac = device.GetMac();
    const std::wstring candidates[] = {
        WithoutLineBreaks(device.GetModel()),
        WithoutLineBreaks(device.GetFwVersion()),
        FormatW(L"%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]),
        IpToString(device.GetIPv4Address()),
        device.GetSystemName(),
        device.GetLocation(),
        device.GetHwVersion(),
        device.GetSerialNumber(),
    };
    for (const std::wstring& text : candidates)
        if (Contains(text, pattern)) return true;
    return false;
}

std::vector<ovDevice*> FindDevices(const ovDeviceList& list, std::wstring_view pattern) {
    std::vector<ovDevice*> found;
    const int count = list.GetCount();
    for (int i = 0; i < count; ++i)
        if (ovDevice* device = list.GetAt(i); device && MatchesSearch(*device, pattern)) found.push_back(device);
    return found;
}
