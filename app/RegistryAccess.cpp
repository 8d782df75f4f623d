/*
 * Opens registry keys in the 32-bit or 64-bit view and reads and writes text and numbers in them.
 * The open functions return null on failure, and the read and write functions accept that null,
 * giving the default or 0, so a result can be passed on unchecked. Values are converted to and
 * from little-endian bytes here.
 */
#include "app/RegistryAccess.h"

#include "platform/win32/TextCodec.h"

#include <vector>

namespace {

constexpr DWORD kAllAccess32 = KEY_ALL_ACCESS | KEY_WOW64_32KEY; // 0xF023F
constexpr DWORD kRead32 = KEY_READ | KEY_WOW64_32KEY;            // 0x20219
constexpr DWORD kAllAccess64 = KEY_ALL_ACCESS | KEY_WOW64_64KEY; // 0xF013F
constexpr DWORD kRead64 = KEY_READ | KEY_WOW64_64KEY;            // 0x20119
constexpr DWORD kFirstReadBytes = 1024;

HKEY OpenOrCreate(HKEY parent, const wchar_t* subKey, DWORD access, bool create) {
    // Without a sub key the caller gets the parent handle itself, not a new one, so closing the
    // result closes the parent.
    if (!subKey || !*subKey) return parent;
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subKey, 0, access, &key) == ERROR_SUCCESS) return key;
    if (!create) return nullptr;
    if (RegCreateKeyExW(parent, subKey, 0, L"", REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        return key;
    return nullptr;
}

} // namespace

HKEY RegOpenOrCreateKey32(HKEY parent, const wchar_t* subKey, bool allAccess, bool create) {
    return OpenOrCreate(parent, subKey, allAccess ? kAllAccess32 : kRead32, create);
}

HKEY RegOpenOrCreateKey64(HKEY parent, const wchar_t* subKey, bool allAccess, bool create) {
    return OpenOrCreate(parent, subKey, allAccess ? kAllAccess64 : kRead64, create);
}

std::wstring RegReadString(HKEY key, const wchar_t* name, const std::wstring& defaultText) {
    if (!key) return defaultText;
    // One read for the usual value; only a longer one is read again with the size it needs.
    std::vector<BYTE> data(kFirstReadBytes);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    // The failed read has set size to the bytes needed. If the value grows again before the second
    // read, the default is returned.
    if (rc == ERROR_MORE_DATA) {
        data.resize(size);
        rc = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    }
    // Only REG_SZ is taken; an expandable string, for one, gives the default.
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0) return defaultText;
    std::wstring text = text::FromUtf16Le(std::string_view(reinterpret_cast<const char*>(data.data()), size));
    // The stored size normally includes the terminator, which must not stay in the text; a value
    // stored without one is kept whole.
    size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    return text;
}

DWORD RegReadDword(HKEY key, const wchar_t* name, DWORD defaultValue) {
    if (!key) return defaultValue;
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, nullptr, data, &size) != ERROR_SUCCESS) return defaultValue;
    // The low byte comes first: 78 56 34 12 gives 0x12345678. A value longer than four bytes fails
    // the query and gives the default.
    return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
}

int RegWriteString(HKEY key, const wchar_t* name, const wchar_t* text) {
    if (!key) return 0;
    // The two zero bytes are the UTF-16 terminator, which the size must include: "ab" is written
    // as 6 bytes, a null text as 2.
    std::string bytes = text::ToUtf16Le(text ? text : L"") + std::string(2, '\0');
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS
               ? 1
               : 0;
}

int RegWriteDword(HKEY key, const wchar_t* name, DWORD value) {
    if (!key) return 0;
    // The same byte order as RegReadDword puts together, whatever the machine's own.
    const BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return RegSetValueExW(key, name, 0, REG_DWORD, data, sizeof data) == ERROR_SUCCESS ? 1 : 0;
}
