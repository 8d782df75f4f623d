/*
 * Builds a five-row table of encryption parameters from two site settings. Each call reads the
 * settings and builds the table anew, and a single-row lookup builds all five rows before it
 * copies one out.
 */
#include "core/device/PwdSecurityTable.h"

#include "core/base/ovSiteConfig.h"
#include "platform/win32/TextCodec.h"

namespace {

std::string Setting(const wchar_t* key) {
    std::wstring value = ovSiteConfig::Get().Value(L"Security", key);
    return text::ToLatin1(value).value_or(std::string());
}

} // namespace

std::array<PwdSecurityRow, kPwdSecurityRows> PwdSecurityTable() {
    std::string key = Setting(L"KeyText");
    std::string iv = Setting(L"IvText");
    // Rows 1 to 3 differ only in mode, which equals the row index in every row.
    return {{
        {0, "", "", 0},
        {CALG_AES_256, key, iv, 1},
        {CALG_AES_256, key, iv, 2},
        {CALG_AES_256, key, iv, 3},
        {CALG_SHA_256, "", "", 4},
    }};
}

std::optional<PwdSecurityRow> PwdSecurityTableRow(DWORD row) {
    if (row >= kPwdSecurityRows)
        return std::nullopt;
    return PwdSecurityTable()[row];
}
