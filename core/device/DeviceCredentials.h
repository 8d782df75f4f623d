#pragma once
// The per-device credential that keys HMAC and RC4, the Password TLV of a password change, and
// the salt handling of the password-security modes 0 to 4.
#include "core/protocol/odp_tlv.h"
#include "platform/win32/WinTypes.h"

#include <cstdint>

class ovDevice;

inline constexpr DWORD kCredentialRoom = 255;
inline constexpr DWORD kTokenLength = 32;

// The credential of the device's current reply phase into out (zeroed first); its length,
// 0 when there is none.
DWORD GenDevCipher(ovDevice& device, char out[kCredentialRoom]);

// The key callback of every ODP context: 0 when the device of the MAC (by destination, else by
// own address) gave a credential, 1 when there is no such device, its password has no 8-bit
// form or its mode needs the token constant and the site has no valid one (no request is then
// sent, and no reply passes authentication).
int get_key(const std::uint8_t* mac, std::uint32_t* length, std::uint8_t* key);

// Salted MD5 token of an 8-bit password and a salt byte: 32 characters and a NUL; returns 32.
// Without a valid token constant in the site configuration: an empty text and 0.
DWORD MakeSaltedToken(const char* password, BYTE salt, char out[kTokenLength + 1]);
BYTE TokenChecksum(const BYTE record[23]);

// Fill handler of the Password TLV (type 23).
int get_passwd(std::uint32_t type, std::uint8_t* length, std::uint8_t* value, const odp_exchange_t* exchange);

// Deciphers the Salt TLV text into the current salt (modes 1 to 3); mode is always written.
bool DecryptDeviceSalt(ovDevice& device, DWORD* mode);
// After a Salt reply: the deciphered salt becomes current and new salt, or in mode 4 the raw
// salt bytes are taken from the Salt TLV value.
void UpdateDeviceSalt(ovDevice& device);
// A random salt byte in 1..254 other than current.
void RandomByteExcept(BYTE current, BYTE* out);
