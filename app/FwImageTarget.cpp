/*
 * Splits the catalogue's endpoint and file text into host, port and local path. The name is
 * checked first, so a refused name yields no target at all.
 */
#include "app/FwImageTarget.h"

#include "app/CTULExecCore.h"
#include "platform/win32/TextCodec.h"

namespace {
constexpr std::wstring_view kTempSuffix = L".download";

bool EndsWithNoCase(std::wstring_view s, std::wstring_view suffix) {
    return s.size() >= suffix.size() && text::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}
}  // namespace

bool FwImageTarget::IsUsableFileName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    for (wchar_t c : name)
        if (c == L'\\' || c == L'/' || c < 0x20 || c == 0x7F) return false;
    // Compared without regard to case, so "TUL.INI" is refused as well.
    for (std::wstring_view own : {L"tul.ini", L"firmware.xml", L"setup.exe", L"language"})
        if (text::EqualsNoCase(name, own)) return false;
    return !EndsWithNoCase(name, kTempSuffix);
}

std::optional<FwImageTarget> FwImageTarget::From(std::wstring_view endpoint, std::wstring_view file) {
    // "fw/a/img.bin" gives "img.bin"; a text ending in "/" gives an empty name, which is refused
    // below.
    size_t slash = file.rfind(L'/');
    std::wstring_view name = slash == std::wstring_view::npos ? file : file.substr(slash + 1);
    if (!IsUsableFileName(name)) return std::nullopt;
    FwImageTarget t;
    const bool tls = endpoint.size() >= 5 && text::EqualsNoCase(endpoint.substr(0, 5), L"HTTPS");
    t.port = tls ? 443 : 80;
    const size_t prefix = tls ? 8 : 7;
    t.host = endpoint.size() > prefix ? std::wstring(endpoint.substr(prefix)) : std::wstring();
    t.path = CTULExecCore::GetDataFolder() + L"/" + std::wstring(name);
    return t;
}
