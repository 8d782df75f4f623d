/*
 * Builds the credential that keys a device's traffic, the value that carries a new password, and
 * the salts both depend on. The security mode in the device record selects plain text, a salted
 * MD5 token or a salted SHA-256 digest, and the request or reply phase selects which password and
 * salt go in. The salts live in the device record: a Salt reply has to pass through
 * UpdateDeviceSalt before a credential made from it can match. Copies of passwords are wiped after
 * use.
 */
#include "core/device/DeviceCredentials.h"

#include "core/device/Base64.h"
#include "core/device/Md5.h"
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/device/ovDigest.h"
#include "core/protocol/ovBuffer.h"
#include "core/base/TulLog.h"
#include "core/runtime/SharedUtils.h"
#include "core/base/ovSiteConfig.h"
#include "platform/cryptoapi/CryptoApi.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr size_t kMode0MaxChars = 253;
constexpr size_t kTokenMaxChars = 254;
constexpr size_t kMode4MaxChars = 4095;
// 8 salt bytes, 246 characters and one closing byte make 255, the most a one-byte TLV length can
// hold.
constexpr size_t kMode4PasswdMaxChars = 246;
constexpr DWORD kMode4SaltBytes = 8;

// An 8-bit copy of a password that is wiped when it goes.
class Secret8 {
  public:
    explicit Secret8(std::string s) : m_text(std::move(s)) {}
    Secret8(const Secret8&) = delete;
    Secret8& operator=(const Secret8&) = delete;
    // SecureZeroMemory is used because the compiler may drop a plain memset on memory that is
    // about to be freed.
    ~Secret8() { SecureZeroMemory(m_text.data(), m_text.size()); }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

// The 8-bit form of a password cut to max characters; nothing when a character has none.
std::optional<std::string> Password8(const std::wstring& password, size_t max) {
    std::optional<std::string> s = text::ToLatin1(password);
    if (s && s->size() > max) {
        // The tail is wiped before the cut, since shrinking a string leaves the removed characters
        // in its buffer.
        SecureZeroMemory(s->data() + max, s->size() - max);
        s->resize(max);
    }
    return s;
}

DWORD ModeOf(const ovDevice& device) {
    return ovDigest::SecurityMode(device.GetPwdSecurity() & 0xFF);
}

// Hashes password, constant, salt byte and optional tail in this order. MakeSaltedToken passes the
// first digest as the tail of the second.
void Md5Of(const std::string& password, const std::string& c, BYTE salt, const BYTE* tail, unsigned tailLen,
           BYTE digest[16]) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(password.data()),
              static_cast<unsigned>(password.size()));
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(c.data()), static_cast<unsigned>(c.size()));
    MD5Update(&ctx, &salt, 1);
    if (tailLen)
        MD5Update(&ctx, tail, tailLen);
    MD5Final(digest, &ctx);
}

// The credential, or nothing when the password has no 8-bit form.
std::optional<DWORD> Credential(ovDevice& device, char* out) {
    // No mode fills all of the room (253 characters at most), so this zeroing also ends the text
    // with a NUL.
    std::memset(out, 0, kCredentialRoom);
    const DWORD mode = ModeOf(device);
    const bool req = device.IsReqPhase(), resp = device.IsRespPhase();
    if (!req && !resp)
        return 0;
    // Mode 1 stays with the current password and salt in both phases. The other modes switch to
    // the new ones in the reply phase, and the request phase wins if both are set.
    const bool current = mode == 1 || req;
    std::wstring password = current ? device.GetPassword() : device.GetNewPassword();

    size_t max = mode == 0 ? kMode0MaxChars : mode == 4 ? kMode4MaxChars : kTokenMaxChars;
    std::optional<std::string> p8 = Password8(password, max);
    // Wiped here, ahead of the check, so that the early return leaves no wide copy either.
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    if (!p8) {
        TulLog(1, L"[GenDevCipher] password has characters without an 8-bit form, no credential");
        return std::nullopt;
    }
    Secret8 pw(std::move(*p8));

    if (mode == 0) {
        std::memcpy(out, pw.Text().data(), pw.Text().size());
        return static_cast<DWORD>(pw.Text().size());
    }
    if (mode >= 1 && mode <= 3) {
        BYTE salt = current ? device.GetSalt() : device.GetNewSalt();
        if (mode == 1)
            TulLog(3, L"[GenDevCipher] Salt = %d", salt);
        else if (!req)
            TulLog(3, L"[GenDevCipher OnRespAction] New Salt = %d", salt);
        else if (mode == 2)
            TulLog(3, L"[GenDevCipher OnReqAction] Salt = %d", salt);
        else
            TulLog(3, L"Salt = %d", salt);
        // A length of 0 can only mean that the token constant is absent, since a finished token
        // has 32 characters.
        if (DWORD n = MakeSaltedToken(pw.Text().c_str(), salt, out))
            return n;
        TulLog(1, L"[GenDevCipher] no valid token constant, no credential");
        return std::nullopt;
    }

    // Mode 4: SHA-256 over the salt bytes and the password.
    std::string input;
    // The request phase hashes the whole salt buffer. The reply phase takes the first 8 raw salt
    // bytes, the same ones get_passwd puts before the new password.
    if (req) {
        std::vector<BYTE> salt = device.GetSaltBuffer();
        input.assign(salt.begin(), salt.end());
    } else {
        auto raw = device.GetRawSalt();
        input.assign(raw.begin(), raw.begin() + kMode4SaltBytes);
    }
    input += pw.Text();
    Secret8 wipeInput(std::move(input));
    ovDigest sha(CALG_SHA_256);
    ovBuffer digest(32);
    if (!sha.Hash(digest, reinterpret_cast<const BYTE*>(wipeInput.Text().data()),
                  static_cast<DWORD>(wipeInput.Text().size())))
        return 0;
    static constexpr char kHex[] = "0123456789abcdef";
    DWORD n = 0;
    // The 32 digest bytes become 64 lowercase digits, high half first: 0xA5 gives "a5".
    for (DWORD i = 0; i < digest.GetLength() && n + 2 < kCredentialRoom; ++i) {
        out[n++] = kHex[digest.GetData()[i] >> 4];
        out[n++] = kHex[digest.GetData()[i] & 0xF];
    }
    SecureZeroMemory(digest.GetData(), digest.GetCapacity());
    return n;
}

// atoi's reading of a decimal number (blanks, sign, digits), wrapping instead of overflowing.
DWORD LeadingNumber(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    // Unsigned arithmetic keeps an overlong number well defined. DecryptDeviceSalt then keeps the
    // low 8 bits, so "300" gives 44 and "-1" gives 255.
    DWORD v = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        v = v * 10 + static_cast<DWORD>(*s - '0');
    return negative ? 0u - v : v;
}

} // namespace

// Chosen so that all 24 record bytes add up to 255 modulo 256: a sum of 300 leaves 44, and the
// checksum is 211.
BYTE TokenChecksum(const BYTE record[23]) {
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i)
        sum += record[i];
    return static_cast<BYTE>(255 - (sum % 256));
}

// The record is 16 bytes of the first digest, 5 of the second, the salt, a 1 and the checksum.
// These 24 bytes divide evenly by three, so the Base64 text is 32 characters without padding.
DWORD MakeSaltedToken(const char* password, BYTE salt, char out[kTokenLength + 1]) {
    std::memset(out, 0, kTokenLength + 1);
    const std::optional<std::string>& constant = ovSiteConfig::Get().TokenConstant();
    if (!constant)
        return 0;
    const std::string& c = *constant;
    // A null password counts as an empty one and still gives a token.
    Secret8 pw(password ? std::string(password) : std::string());
    BYTE d1[16], d2[16], record[24];
    Md5Of(pw.Text(), c, salt, nullptr, 0, d1);
    Md5Of(pw.Text(), c, salt, d1, 16, d2);
    std::memcpy(record, d1, 16);
    std::memcpy(record + 16, d2, 5);
    record[21] = salt;
    record[22] = 0x01;
    // Has to come last, as it covers the 23 bytes before it.
    record[23] = TokenChecksum(record);
    int length = 0;
    Base64Encode(record, out, 24, &length);
    SecureZeroMemory(d1, sizeof d1);
    SecureZeroMemory(d2, sizeof d2);
    SecureZeroMemory(record, sizeof record);
    return kTokenLength;
}

// Folds a refused credential into length 0; get_key keeps the two apart.
DWORD GenDevCipher(ovDevice& device, char out[kCredentialRoom]) {
    return Credential(device, out).value_or(0);
}

int get_key(const std::uint8_t* mac, std::uint32_t* length, std::uint8_t* key) {
    *length = 0;
    ovDevice* device = ovDeviceServices::FindDeviceByAddr(mac);
    if (!device)
        device = ovDeviceServices::FindDeviceByMac(mac);
    if (!device)
        return 1;
    // Only an empty optional is a failure. A device in neither phase yields length 0 and still
    // returns 0.
    std::optional<DWORD> n = Credential(*device, reinterpret_cast<char*>(key));
    if (!n)
        return 1;
    *length = *n;
    return 0;
}

int get_passwd(std::uint32_t /*type*/, std::uint8_t* length, std::uint8_t* value,
               const odp_exchange_t* exchange) {
    *length = 0;
    ovDevice* device = ovDeviceServices::FindDeviceByAddr(exchange->peer_mac);
    if (!device)
        return -1;
    // In mode 4 the length counts one byte past the password, and this zeroing supplies it.
    std::memset(value, 0, ODP_TLV_MAX_LENGTH);
    const DWORD mode = ModeOf(*device);
    size_t max = mode == 4 ? kMode4PasswdMaxChars : mode == 2 ? kTokenMaxChars : kMode0MaxChars;
    std::wstring password = device->GetNewPassword();
    std::optional<std::string> p8 = Password8(password, max);
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    if (!p8) {
        TulLog(1, L"[get_passwd] new password has characters without an 8-bit form, not sent");
        return -1;
    }
    Secret8 pw(std::move(*p8));
    const size_t n = pw.Text().size();

    if (mode == 4) {
        auto raw = device->GetRawSalt();
        std::memcpy(value, raw.data(), kMode4SaltBytes);
        SecureZeroMemory(raw.data(), raw.size());
        std::memcpy(value + kMode4SaltBytes, pw.Text().data(), n);
        *length = static_cast<std::uint8_t>(kMode4SaltBytes + n + 1);
    } else if (mode == 2) {
        BYTE salt = device->GetNewSalt();
        TulLog(3, L"[get_passwd] New Salt = %d", salt);
        char token[kTokenLength + 1];
        if (!MakeSaltedToken(pw.Text().c_str(), salt, token)) {
            TulLog(1, L"[get_passwd] no valid token constant, new password not sent");
            return -1;
        }
        // The token's NUL is neither copied nor counted.
        std::memcpy(value, token, kTokenLength);
        SecureZeroMemory(token, sizeof token);
        *length = kTokenLength;
    } else {
        // Reached in each mode but 2 and 4: the characters go out as they are, without a NUL.
        std::memcpy(value, pw.Text().data(), n);
        *length = static_cast<std::uint8_t>(n);
    }
    return 0;
}

bool DecryptDeviceSalt(ovDevice& device, DWORD* mode) {
    const DWORD word = device.GetPwdSecurity();
    *mode = ovDigest::SecurityMode(word & 0xFF);
    // These modes have no enciphered salt. The mode is already written, so UpdateDeviceSalt can
    // tell mode 4 from a failed decryption.
    if (*mode == 0 || *mode == 4)
        return false;
    // Cleared first, so a failed decryption leaves 0 and not the salt of an earlier reply.
    device.SetSalt(0);

    // Hex pairs before the trailing NUL, last pair first; an empty value gives no pairs.
    std::vector<BYTE> text = device.GetSaltBuffer();
    const size_t n = text.size();
    const size_t pairs = n > 0 ? (n - 1) / 2 : 0;
    std::string cipher;
    // For "1A2B" and its NUL, n is 5 and pairs is 2: '2','B' is read first, then '1','A'. With an
    // odd number of digits the first one is left out.
    for (size_t i = 1; i <= pairs; ++i)
        cipher += static_cast<char>(
            HexByteToInt(static_cast<char>(text[n - 1 - 2 * i]), static_cast<char>(text[n - 2 * i])));
    TulLog(3, L"Encryption Salt = %S", text::FromLatin1(std::string(cipher.c_str())));

    ovDigest aes(CALG_AES_256);
    // The second byte of the word picks the IV and the lowest the key: 0x0302 means IV index 3 and
    // key index 2.
    aes.SetIvIndex((word >> 8) & 0xFF);
    aes.SetKeyIndex(word & 0xFF);
    ovBuffer data(kSaltCapacity);
    data.Set(reinterpret_cast<const BYTE*>(cipher.data()), static_cast<DWORD>(cipher.size()));
    if (!aes.Decrypt(data))
        return false;

    std::string plain(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    // The plain text is a decimal number, not a raw byte.
    BYTE salt = static_cast<BYTE>(LeadingNumber(plain.c_str()) & 0xFF);
    device.SetSalt(salt);
    TulLog(3, L"Decryption Salt = %d", salt);
    return true;
}

void UpdateDeviceSalt(ovDevice& device) {
    DWORD mode = 0;
    if (DecryptDeviceSalt(device, &mode)) {
        // Both salts are made equal, so the two phases agree until a new salt is set. A failed
        // decryption leaves the new salt as it was.
        device.SetNewSalt(device.GetSalt());
    } else if (mode == 4) {
        std::vector<BYTE> salt = device.GetSaltBuffer();
        // Cut to 255 bytes; Credential and get_passwd use only the first 8.
        device.SetRawSalt(salt.data(), static_cast<DWORD>(std::min<size_t>(salt.size(), 255)));
    }
}

void RandomByteExcept(BYTE current, BYTE* out) {
    *out = 0;
    // Zero doubles as "not drawn yet", so a drawn 0 and a draw equal to current both repeat the
    // loop. Each try blocks the caller for 100 ms.
    while (*out == 0) {
        Sleep(100);
        *out = static_cast<BYTE>(std::rand() % 255);
        if (*out == current)
            *out = 0;
    }
}
