#pragma once
// What the fuzzers of the readers of outside files and texts do with one input, shared with the
// replay of their seed corpora in the unit tests. Each aborts when a property that must hold
// for any input breaks.
#include "core/base/ovSiteConfig.h"
#include "core/device/UpgradeSource.h"
#include "core/runtime/FTPRun.h"
#include "core/runtime/ParseUpgradeSource.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/Registry.h"
#include "platform/win32/TextCodec.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzzfiles {

using fuzzinput::Bytes;
using fuzzinput::WorkFolder;

// The names a list call gives: NUL-separated, ending in an empty one.
inline std::vector<std::wstring> Names(const std::wstring& list) {
    std::vector<std::wstring> names;
    for (size_t at = 0; at < list.size() && list[at] != L'\0';) {
        size_t end = list.find(L'\0', at);
        names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

inline std::wstring List(const ProfileIniFile& ini, const wchar_t* section) {
    std::vector<wchar_t> buffer(1 << 16);
    DWORD n = ini.GetString(section, nullptr, L"", buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n + 1);
}

inline std::wstring Value(const ProfileIniFile& ini, const std::wstring& section, const std::wstring& key) {
    wchar_t buffer[521];
    return std::wstring(buffer, ini.GetString(section.c_str(), key.c_str(), L"", buffer, 521));
}

// Every value read back after one key of another section was written: none may change.
inline void Ini(const std::uint8_t* data, std::size_t size) {
    const std::string path = WorkFolder() + "/fuzz.ini";
    if (!atomicfile::Replace(path, Bytes(data, size))) return;
    const std::wstring wpath = text::FromUtf8(path);
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> before;
    {
        const ProfileIniFile ini(wpath.c_str());
        for (const std::wstring& section : Names(List(ini, nullptr))) {
            if (text::EqualsNoCase(section, L"FuzzWrite")) continue;
            for (const std::wstring& key : Names(List(ini, section.c_str()))) {
                ini.GetInt(section.c_str(), key.c_str(), 7);
                before.emplace(std::pair{section, key}, Value(ini, section, key));
            }
        }
    }
    if (!WritePrivateProfileStringW(L"FuzzWrite", L"key", L"value \u00e9", wpath.c_str())) return;
    const ProfileIniFile after(wpath.c_str());
    for (const auto& [where, value] : before)
        if (Value(after, where.first, where.second) != value) std::abort();
    if (Value(after, L"FuzzWrite", L"key") != L"value \u00e9") std::abort();
}

// The store file read, then one value written and read back.
inline void Registry(const std::uint8_t* data, std::size_t size) {
    static const bool rooted = ::setenv("TUL_REGISTRY_ROOT", WorkFolder().c_str(), 1) == 0;
    if (!rooted || !atomicfile::Replace(WorkFolder() + "/hklm.reg", Bytes(data, size))) return;
    for (const wchar_t* path : {L"K", L"SOFTWARE\\Orvex\\TUL\\Setting", L"SOFTWARE\\WOW6432Node"})
        for (DWORD view : {0u, KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) continue;
            for (const wchar_t* name : {L"v", L"Adapter", L""}) {
                DWORD type = 0, length = 0;
                if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &length) != ERROR_SUCCESS) continue;
                std::vector<BYTE> value(length);
                RegQueryValueExW(key, name, nullptr, &type, value.data(), &length);
            }
            RegCloseKey(key);
        }
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"FUZZ\\W", 0, L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const BYTE written[] = {'=', '%', '[', 0, '\n', 0xFF};
    if (RegSetValueExW(key, L"w=[%]", 0, 3, written, sizeof written) == ERROR_SUCCESS) {
        BYTE read[sizeof written + 1] = {};
        DWORD type = 0, length = sizeof read;
        if (RegQueryValueExW(key, L"W=[%]", nullptr, &type, read, &length) != ERROR_SUCCESS || type != 3 ||
            length != sizeof written || std::memcmp(read, written, length) != 0)
            std::abort();
    }
    RegCloseKey(key);
}

inline void Site(const std::uint8_t* data, std::size_t size) {
    const ovSiteConfig config = ovSiteConfig::FromBytes("fuzz", Bytes(data, size));
    if (const auto& token = config.TokenConstant(); token && token->size() != ovSiteConfig::kTokenConstantChars)
        std::abort();
    config.ExemptPrefix();
    config.UpdateHost();
    config.DownloadPage();
    config.ApWizardPage();
    config.InstallerPublicKey();
    config.Value(L"ODP", L"GroupAddress");
    std::uint8_t mac[6];
    ovSiteConfig::ParseHexPairs(config.Value(L"ODP", L"GroupAddress"), mac, 6);
}

// A device's F/W Upgraded Protocol information text (8-bit, at most 255 bytes): parsed, then
// checked as an FTP target; an accepted target holds no line break and no way up.
inline void UpgradeSourceText(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = text::FromLatin1(Bytes(data, std::min<std::size_t>(size, 255)));
    UpgradeSource record;
    ParseUpgradeSource(text, &record, 1);
    constexpr DWORD kDevice = 0x070200C0; // 192.0.2.7 in wire order
    for (DWORD ip : {kDevice, 0xFFFFFFFFu}) {
        auto target = FTPRun::CheckTarget(record, ip);
        if (!target) continue;
        for (const std::string* part : {&target->host, &target->folder, &target->file})
            if (part->find_first_of("\r\n") != std::string::npos) std::abort();
        if (target->file.empty() || target->file == ".." || target->folder.find("..") != std::string::npos)
            std::abort();
    }
}

} // namespace fuzzfiles
