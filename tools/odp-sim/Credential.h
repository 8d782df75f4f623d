#pragma once
// What a device derives from its password and salt: the credential that keys HMAC and RC4 in
// each password-security mode, the salted token and the Salt TLV value it announces.
#include "tools/odp-sim/Crypto.h"
#include "tools/odp-sim/SiteValues.h"

#include <string>

namespace odpsim {

// The 32-character token of modes 1 to 3.
std::string SaltedToken(const std::string& password, std::uint8_t salt, const std::string& constant);
// Reads a token back: its salt byte, when its marker byte and checksum hold.
std::optional<std::uint8_t> TokenSalt(const std::string& token);
// Mode 4: 64 lower-case hex digits of SHA-256(salt bytes, password).
std::string SaltedSha256(const Bytes& salt, const std::string& password);
// Salt TLV value of modes 1 to 3: the AES-256-CBC ciphertext of the decimal salt, as
// upper-case hex pairs in reverse byte order, then a NUL.
Bytes EncryptedSaltValue(std::uint8_t salt, const SiteValues& site);

} // namespace odpsim
