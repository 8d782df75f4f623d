#pragma once
// Digests and ciphers of the device side, all through OpenSSL.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace odpsim {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s);
std::array<std::uint8_t, 20> HmacSha1(const Bytes& key, const std::uint8_t* data, size_t n);
std::array<std::uint8_t, 16> Md5(const Bytes& data);
std::array<std::uint8_t, 32> Sha256(const Bytes& data);
// RC4 over the bytes; an empty key acts as the single key byte 0x00.
Bytes Rc4(const Bytes& key, const Bytes& data);
// AES-256-CBC with PKCS#7 padding; key 32 bytes, iv 16 bytes.
Bytes Aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain);
std::string Base64(const Bytes& data);
std::optional<Bytes> Base64Decode(const std::string& text);
std::string Hex(const std::uint8_t* data, size_t n, bool upper);

} // namespace odpsim
