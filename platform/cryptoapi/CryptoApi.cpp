/*
 * Implements a small part of the Windows CryptoAPI on OpenSSL: AES-256-CBC decryption with an
 * imported plain key, and SHA-256 and MD5 digests. A caller acquires a context, creates a key or a
 * hash from it, works with that and destroys it. Handles are plain heap objects owned by the
 * caller, and a key or hash keeps no link to its context. A refused call returns FALSE and leaves
 * its reason in a per-thread error code.
 */
#include "platform/cryptoapi/CryptoApi.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>

// The type decides what the context can create: AES keys and SHA-256 need PROV_RSA_AES, while MD5
// works with either accepted type.
struct CryptProvider {
    DWORD type;
};

struct CryptKey {
    BYTE key[32];
    BYTE iv[16];
    DWORD mode = CRYPT_MODE_CBC;
    DWORD modeBits = 8;
    // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
    // optimised away.
    ~CryptKey() {
        OPENSSL_cleanse(key, sizeof key);
        OPENSSL_cleanse(iv, sizeof iv);
    }
};

struct CryptHash {
    EVP_MD_CTX* ctx = nullptr;
    BYTE value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    bool finished = false;
    // Freeing a null context is allowed, so a half-built hash can be deleted as well.
    ~CryptHash() {
        EVP_MD_CTX_free(ctx);
        OPENSSL_cleanse(value, sizeof value); // a digest may be a credential
    }
};

namespace {

// Success does not reset the code, so it tells something only right after a call that returned
// FALSE.
thread_local DWORD t_lastError = 0;

BOOL Fail(DWORD code) {
    t_lastError = code;
    return FALSE;
}

// The key blob is 8 header bytes, a 4-byte key length and the key itself: 8 + 4 + 32 = 44 bytes
// for AES-256.
constexpr DWORD kBlobHeader = 8;
constexpr DWORD kKeyBytes = 32;

// Reads little-endian byte by byte, so neither the alignment nor the host's byte order matters: 20
// 00 00 00 in hex gives 32.
DWORD ReadU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

// Decrypts whole blocks without padding handling; false when OpenSSL refuses.
bool AesCbcRaw(const CryptKey& key, BYTE* data, DWORD len) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    int outLen = 0, tailLen = 0;
    // Decrypts in place. With padding switched off OpenSSL does not hold back the last block, so
    // the output must be exactly as long as the input; the padding is left to PaddingLength.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.key, key.iv) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_DecryptUpdate(ctx, data, &outLen, data, static_cast<int>(len)) == 1 &&
              EVP_DecryptFinal_ex(ctx, data + outLen, &tailLen) == 1 &&
              static_cast<DWORD>(outLen + tailLen) == len;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Length of a valid PKCS #7 padding at the end of the plaintext, 0 when it is not valid.
DWORD PaddingLength(const BYTE* data, DWORD len) {
    // The length must be at least 1; CryptDecrypt turns an empty buffer away before it gets here.
    BYTE pad = data[len - 1];
    if (pad == 0 || pad > 16 || pad > len)
        return 0;
    // All padding bytes must equal the last one: an ending of 03 03 03 gives 3, while 01 02 03
    // gives 0. As valid padding is 1 to 16 bytes long, 0 is free to mean invalid.
    for (DWORD i = 1; i <= pad; ++i)
        if (data[len - i] != pad)
            return 0;
    return pad;
}

} // namespace

DWORD CryptGetLastError() {
    return t_lastError;
}

BOOL CryptAcquireContextW(HCRYPTPROV* prov, const wchar_t* container, const wchar_t* /*provider*/,
                          DWORD provType, DWORD flags) {
    if (!prov)
        return Fail(ERROR_INVALID_PARAMETER);
    *prov = nullptr;
    // Only the temporary context without a named container exists here; no stored keys can be
    // opened.
    if (container || flags != CRYPT_VERIFYCONTEXT)
        return Fail(NTE_BAD_FLAGS);
    if (provType != PROV_RSA_FULL && provType != PROV_RSA_AES)
        return Fail(NTE_PROV_TYPE_NOT_DEF);
    *prov = new (std::nothrow) CryptProvider{provType};
    return *prov ? TRUE : Fail(NTE_NO_MEMORY);
}

BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags) {
    if (!prov)
        return Fail(ERROR_INVALID_HANDLE);
    if (flags)
        return Fail(NTE_BAD_FLAGS);
    // Keys and hashes made from the context are not freed with it; each needs its own destroy
    // call.
    delete prov;
    return TRUE;
}

BOOL CryptImportKey(HCRYPTPROV prov, const BYTE* blob, DWORD blobLen, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key) {
    if (!key)
        return Fail(ERROR_INVALID_PARAMETER);
    *key = nullptr;
    if (!prov)
        return Fail(ERROR_INVALID_HANDLE);
    if (prov->type != PROV_RSA_AES)
        return Fail(NTE_BAD_ALGID);
    if (pubKey || flags)
        return Fail(NTE_BAD_FLAGS);
    // These 12 bytes have to be there before the type, algorithm and length fields are read.
    if (!blob || blobLen < kBlobHeader + 4)
        return Fail(NTE_BAD_LEN);
    if (blob[0] != PLAINTEXTKEYBLOB || blob[1] != CUR_BLOB_VERSION)
        return Fail(NTE_BAD_TYPE);
    if (ReadU32(blob + 4) != CALG_AES_256)
        return Fail(NTE_BAD_ALGID);
    // Both the stated key length and the real blob size are checked before the copy. Bytes beyond
    // the 44 are ignored.
    if (ReadU32(blob + kBlobHeader) != kKeyBytes || blobLen < kBlobHeader + 4 + kKeyBytes)
        return Fail(NTE_BAD_LEN);
    auto* k = new (std::nothrow) CryptKey;
    if (!k)
        return Fail(NTE_NO_MEMORY);
    // The key is copied, so the caller may wipe or free the blob afterwards.
    std::memcpy(k->key, blob + kBlobHeader + 4, kKeyBytes);
    // The IV is all zeros until KP_IV replaces it.
    std::memset(k->iv, 0, sizeof k->iv);
    *key = k;
    return TRUE;
}

BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags) {
    if (!key)
        return Fail(ERROR_INVALID_HANDLE);
    if (!data)
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags)
        return Fail(NTE_BAD_FLAGS);
    switch (param) {
    case KP_MODE:
        // Decryption always runs in CBC, so another mode is refused rather than stored.
        if (ReadU32(data) != CRYPT_MODE_CBC)
            return Fail(NTE_BAD_DATA);
        key->mode = CRYPT_MODE_CBC;
        return TRUE;
    case KP_MODE_BITS:
        key->modeBits = ReadU32(data);
        return TRUE;
    case KP_IV:
        // There is no length argument: the caller must supply 16 bytes here, and 4 for the two
        // mode parameters.
        std::memcpy(key->iv, data, sizeof key->iv);
        return TRUE;
    default:
        return Fail(NTE_BAD_TYPE);
    }
}

// The buffer is overwritten with the plaintext. Only a final call checks the padding and shortens
// the length: 32 bytes ending in five bytes of 05 leave 27. A last block made up of padding alone
// takes off 16.
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* len) {
    if (!key)
        return Fail(ERROR_INVALID_HANDLE);
    if (!len || (!data && *len))
        return Fail(ERROR_INVALID_PARAMETER);
    if (hash || flags)
        return Fail(NTE_BAD_FLAGS);
    // CBC works on whole 16-byte blocks, and a padded message has at least one.
    if (*len == 0 || *len % 16)
        return Fail(NTE_BAD_LEN);
    if (!AesCbcRaw(*key, data, *len))
        return Fail(NTE_FAIL);
    if (!final)
        return TRUE;
    // When the padding is invalid the buffer has already been decrypted, but the length keeps its
    // old value.
    DWORD pad = PaddingLength(data, *len);
    if (!pad)
        return Fail(NTE_BAD_DATA);
    *len -= pad;
    return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY key) {
    if (!key)
        return Fail(ERROR_INVALID_HANDLE);
    delete key;
    return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID alg, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
    if (!hash)
        return Fail(ERROR_INVALID_PARAMETER);
    *hash = nullptr;
    if (!prov)
        return Fail(ERROR_INVALID_HANDLE);
    if (key || flags)
        return Fail(NTE_BAD_FLAGS);
    const EVP_MD* md = nullptr;
    // SHA-256 asked of a PROV_RSA_FULL context matches neither branch and ends as NTE_BAD_ALGID.
    if (alg == CALG_SHA_256 && prov->type == PROV_RSA_AES)
        md = EVP_sha256();
    else if (alg == CALG_MD5)
        md = EVP_md5();
    if (!md)
        return Fail(NTE_BAD_ALGID);
    auto* h = new (std::nothrow) CryptHash;
    if (!h)
        return Fail(NTE_NO_MEMORY);
    h->ctx = EVP_MD_CTX_new();
    // Deleting the hash frees its OpenSSL context too, and the caller's handle is still null at
    // this point.
    if (!h->ctx || EVP_DigestInit_ex(h->ctx, md, nullptr) != 1) {
        delete h;
        return Fail(NTE_FAIL);
    }
    // The size is known from the start, so it can be asked for before any data is hashed.
    h->size = static_cast<unsigned int>(EVP_MD_get_size(md));
    *hash = h;
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD len, DWORD flags) {
    if (!hash)
        return Fail(ERROR_INVALID_HANDLE);
    if (!data && len)
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags)
        return Fail(NTE_BAD_FLAGS);
    // Reading the value closes the digest, and a finished OpenSSL context cannot take more data.
    if (hash->finished)
        return Fail(NTE_BAD_HASH);
    if (len && EVP_DigestUpdate(hash->ctx, data, len) != 1)
        return Fail(NTE_FAIL);
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* len, DWORD flags) {
    if (!hash)
        return Fail(ERROR_INVALID_HANDLE);
    if (!len || flags)
        return Fail(ERROR_INVALID_PARAMETER);
    if (param == HP_HASHSIZE) {
        // A missing or short buffer gets the needed size in the length, but the call still returns
        // FALSE with ERROR_MORE_DATA.
        if (!data || *len < sizeof(DWORD)) {
            *len = sizeof(DWORD);
            return Fail(ERROR_MORE_DATA);
        }
        std::memcpy(data, &hash->size, sizeof(DWORD));
        *len = sizeof(DWORD);
        return TRUE;
    }
    if (param != HP_HASHVAL)
        return Fail(NTE_BAD_TYPE);
    // This check comes before the digest is closed, so asking for the length this way does not
    // stop further hashing. It needs 32 bytes for SHA-256 and 16 for MD5.
    if (!data || *len < hash->size) {
        *len = hash->size;
        return Fail(ERROR_MORE_DATA);
    }
    // The digest can be closed only once; later reads copy the stored value.
    if (!hash->finished) {
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(hash->ctx, hash->value, &n) != 1)
            return Fail(NTE_FAIL);
        hash->finished = true;
    }
    std::memcpy(data, hash->value, hash->size);
    *len = hash->size;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
    if (!hash)
        return Fail(ERROR_INVALID_HANDLE);
    delete hash;
    return TRUE;
}

// A null pointer or a zero length does nothing.
void SecureZeroMemory(void* p, size_t n) {
    if (p && n)
        OPENSSL_cleanse(p, n);
}
