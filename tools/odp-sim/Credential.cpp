/*
 * Derives a device's password strings from MD5, SHA-256 and AES, keeping no state between calls.
 * SaltedToken writes and TokenSalt checks the same 24-byte record: 16 bytes of a first digest, 5
 * of a second, then salt, marker and checksum. Since 24 divides by 3, its Base64 text has no
 * padding.
 */
#include "tools/odp-sim/Credential.h"

#include <cstring>

namespace odpsim {
namespace {

std::uint8_t Checksum(const std::uint8_t* record) {
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i) sum += record[i];
    // Sum byte and checksum add up to 255: a sum of 0x134 keeps 0x34 (52) and gives 203.
    return static_cast<std::uint8_t>(255 - (sum & 0xFF));
}

} // namespace

std::string SaltedToken(const std::string& password, std::uint8_t salt, const std::string& constant) {
    Bytes in = ToBytes(password + constant);
    in.push_back(salt);
    const auto d1 = Md5(in);
    const size_t n = in.size();
    in.resize(n + d1.size());
    std::memcpy(in.data() + n, d1.data(), d1.size());
    const auto d2 = Md5(in);
    Bytes record(24);
    std::memcpy(record.data(), d1.data(), 16);
    std::memcpy(record.data() + 16, d2.data(), 5);
    record[21] = salt;
    record[22] = 0x01;
    record[23] = Checksum(record.data());
    return Base64(record);
}

std::optional<std::uint8_t> TokenSalt(const std::string& token) {
    auto record = Base64Decode(token);
    // The size test must come first, as the others index bytes 22 and 23.
    if (!record || record->size() != 24 || (*record)[22] != 0x01 || (*record)[23] != Checksum(record->data()))
        return std::nullopt;
    return (*record)[21];
}

std::string SaltedSha256(const Bytes& salt, const std::string& password) {
    Bytes in = salt;
    in.insert(in.end(), password.begin(), password.end());
    const auto d = Sha256(in);
    return Hex(d.data(), d.size(), false);
}

Bytes EncryptedSaltValue(std::uint8_t salt, const SiteValues& site) {
    // keyText must hold at least 32 characters and ivText 16, or these ranges run past the end.
    const Bytes key(site.keyText.begin(), site.keyText.begin() + 32);
    const Bytes iv(site.ivText.begin(), site.ivText.begin() + 16);
    Bytes cipher = Aes256CbcEncrypt(key, iv, ToBytes(std::to_string(salt)));
    std::string text;
    // A salt has at most three digits, so padding gives one 16-byte block: 32 hex characters here,
    // 33 bytes with the NUL.
    for (auto it = cipher.rbegin(); it != cipher.rend(); ++it) text += Hex(&*it, 1, true);
    Bytes value = ToBytes(text);
    value.push_back(0);
    return value;
}

} // namespace odpsim
