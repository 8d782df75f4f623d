/*
 * Wraps a CryptoAPI provider for two separate jobs, decrypting a buffer or hashing bytes. The
 * constructor picks the provider from the algorithm, and both jobs refuse to run if that left no
 * handle. Decrypt also needs the key and IV rows set beforehand, and it takes the cipher from the
 * key row, not from the constructor's algorithm. Hash needs no rows; it creates its hash object
 * and destroys it again before returning.
 */
#include "core/device/ovDigest.h"

#include "core/device/PwdSecurityTable.h"
#include "core/protocol/ovBuffer.h"
#include "core/base/TulLog.h"

#include <algorithm>
#include <cstring>

namespace {

// 8 bytes of blob header, 4 bytes of key length and 32 bytes of AES-256 key.
constexpr DWORD kKeyBlobSize = 44;

// The full RSA provider type has no AES or SHA-256, hence the split. The result 0 makes the
// constructor skip the acquisition, so m_hProv stays null.
DWORD ProviderType(ALG_ID alg) {
    switch (alg) {
    case CALG_AES_256:
    case CALG_SHA_256:
        return PROV_RSA_AES;
    case CALG_MD5:
        return PROV_RSA_FULL;
    default:
        return 0;
    }
}

void PutU32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

} // namespace

ovDigest::ovDigest(ALG_ID algorithm) : m_algId(algorithm) {
    DWORD type = ProviderType(algorithm);
    if (type && !CryptAcquireContextW(&m_hProv, nullptr, nullptr, type, CRYPT_VERIFYCONTEXT))
        m_hProv = nullptr;
}

ovDigest::~ovDigest() {
    // The hash belongs to the provider context and must go before the context is released.
    DestroyHash();
    if (m_hProv)
        CryptReleaseContext(m_hProv, 0);
    m_hProv = nullptr;
}

DWORD ovDigest::SecurityMode(DWORD row) {
    auto r = PwdSecurityTableRow(row);
    return r ? r->mode : 0;
}

// Says nothing about the IV row; Decrypt checks that itself.
bool ovDigest::IsReady() const {
    auto r = PwdSecurityTableRow(m_nKeyIndex);
    return r && r->alg != 0 && m_hProv != nullptr;
}

// Dereferences the key row without a test, so it may run only after Decrypt has checked the row
// and its text length. The text's bytes are the key itself, with no derivation.
bool ovDigest::ImportKey(HCRYPTKEY* key) const {
    auto keyRow = PwdSecurityTableRow(m_nKeyIndex);
    BYTE blob[kKeyBlobSize] = {PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, 0};
    PutU32(blob + 4, CALG_AES_256);
    PutU32(blob + 8, 32);
    std::memcpy(blob + 12, keyRow->keyText.data(), kAesKeyTextLength);
    BOOL ok = CryptImportKey(m_hProv, blob, kKeyBlobSize, nullptr, 0, key);
    // Saved before the cleanup calls, which could otherwise replace the error that is logged.
    DWORD error = CryptGetLastError();
    SecureZeroMemory(blob, sizeof blob);
    SecureZeroMemory(keyRow->keyText.data(), keyRow->keyText.size());
    if (!ok)
        TulLog(0, L"CryptImportKey failed: 0x%x", error);
    return ok;
}

bool ovDigest::SetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* value) {
    if (CryptSetKeyParam(key, param, value, 0))
        return true;
    TulLog(0, L"CryptSetKeyParam failed: 0x%x, Param: %d", CryptGetLastError(), param);
    return false;
}

bool ovDigest::Decrypt(ovBuffer& data) {
    if (!IsReady()) {
        TulLog(0, L"Not handle to CSP!!");
        return false;
    }
    // Only a row with an AES key and an IV of full length can decrypt; anything else is refused
    // rather than read beyond the texts.
    auto keyRow = PwdSecurityTableRow(m_nKeyIndex);
    auto ivRow = PwdSecurityTableRow(m_nIvIndex);
    if (keyRow->alg != CALG_AES_256 || keyRow->keyText.size() < kAesKeyTextLength || !ivRow ||
        ivRow->ivText.size() < kAesIvTextLength) {
        TulLog(0, L"Key row %u or IV row %u refused", m_nKeyIndex, m_nIvIndex);
        return false;
    }

    HCRYPTKEY key = nullptr;
    if (!ImportKey(&key))
        return false;
    // CBC works on whole blocks; the 8 is the feedback width in bits, which matters to the
    // feedback modes.
    DWORD mode = CRYPT_MODE_CBC, bits = 8;
    bool ok = SetKeyParam(key, KP_MODE, reinterpret_cast<const BYTE*>(&mode)) &&
              SetKeyParam(key, KP_MODE_BITS, reinterpret_cast<const BYTE*>(&bits)) &&
              SetKeyParam(key, KP_IV, reinterpret_cast<const BYTE*>(ivRow->ivText.data()));
    if (!ok) {
        CryptDestroyKey(key);
        return false;
    }

    // Goes in as the ciphertext length and comes back as the plaintext length: 32 bytes that end
    // in 5 bytes of padding give 27.
    DWORD length = data.GetLength();
    if (!CryptDecrypt(key, nullptr, TRUE, 0, data.GetData(), &length)) {
        DWORD error = CryptGetLastError();
        TulLog(0, L"CryptDecrypt failed: 0x%x\n", error);
        if (error != NTE_BAD_DATA) {
            CryptDestroyKey(key);
            return false;
        }
    }
    CryptDestroyKey(key);
    data.SetLength(std::min(length, data.GetCapacity()));
    // An empty plaintext also counts as failure.
    return data.GetLength() != 0;
}

void ovDigest::DestroyHash() {
    if (m_hHash)
        CryptDestroyHash(m_hHash);
    m_hHash = nullptr;
}

bool ovDigest::Hash(ovBuffer& out, const BYTE* bytes, DWORD length) {
    if (!m_hProv) {
        TulLog(0, L"Not handle to CSP!!");
        return false;
    }
    if (!CryptCreateHash(m_hProv, m_algId, nullptr, 0, &m_hHash))
        TulLog(0, L"CryptCreateHash failed: 0x%x", CryptGetLastError());
    if (!CryptHashData(m_hHash, bytes, length, 0)) {
        TulLog(0, L"CryptHashData failed: 0x%x", CryptGetLastError());
        DestroyHash();
        return false;
    }
    // The input has been consumed by now, so bytes may point into out; a failure before this line
    // leaves out as it was.
    out.Clear();
    DWORD size = 0, sizeLen = sizeof size;
    if (!CryptGetHashParam(m_hHash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLen, 0)) {
        TulLog(0, L"CryptGetHashParam failed: 0x%x", CryptGetLastError());
        DestroyHash();
        return false;
    }
    // Passed in as the room available and returned as the bytes written, such as 32 for SHA-256 or
    // 16 for MD5.
    DWORD got = 0;
    if (out.Reserve(size)) {
        got = out.GetCapacity();
        if (!CryptGetHashParam(m_hHash, HP_HASHVAL, out.GetData(), &got, 0)) {
            TulLog(0, L"CryptGetHashParam failed: 0x%x", CryptGetLastError());
            got = 0;
        }
    }
    DestroyHash();
    out.SetLength(std::min(got, out.GetCapacity()));
    return out.GetLength() != 0;
}
