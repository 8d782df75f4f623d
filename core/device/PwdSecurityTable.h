#pragma once
// The password-security table: per row the algorithm, the AES key and IV texts and the security
// mode. The low byte of a device's security word picks the key row and the mode, the high byte
// the IV row. The key and IV texts are site settings ([Security] KeyText, IvText).
#include "platform/cryptoapi/CryptoApi.h"

#include <array>
#include <optional>
#include <string>

struct PwdSecurityRow {
    ALG_ID alg = 0;
    std::string keyText; // 32 characters whose bytes are the AES-256 key
    std::string ivText;  // 16 characters whose bytes are the IV
    DWORD mode = 0;
};

inline constexpr DWORD kPwdSecurityRows = 5;
inline constexpr size_t kAesKeyTextLength = 32;
inline constexpr size_t kAesIvTextLength = 16;

// The table as the current site configuration gives it.
std::array<PwdSecurityRow, kPwdSecurityRows> PwdSecurityTable();

// The row, or nothing for a row outside the table.
std::optional<PwdSecurityRow> PwdSecurityTableRow(DWORD row);
