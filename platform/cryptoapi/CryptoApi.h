#pragma once
// The part of the Windows cryptographic service providers the credential code calls:
// AES-256-CBC decryption with a plain-text key blob and SHA-256/MD5 hashing, over OpenSSL EVP.
// Handles are owned by the caller and freed with the matching Crypt*Destroy/Release call.
// A failing call returns FALSE and leaves its error code for CryptGetLastError().
#include "platform/win32/WinTypes.h"

#include <cstddef>

using ALG_ID = unsigned int;
struct CryptProvider;
struct CryptKey;
struct CryptHash;
using HCRYPTPROV = CryptProvider*;
using HCRYPTKEY = CryptKey*;
using HCRYPTHASH = CryptHash*;

inline constexpr ALG_ID CALG_AES_256 = 0x6610;
inline constexpr ALG_ID CALG_MD5 = 0x8003;
inline constexpr ALG_ID CALG_SHA_256 = 0x800C;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD PROV_RSA_AES = 24;
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;

inline constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
inline constexpr BYTE CUR_BLOB_VERSION = 2;

inline constexpr DWORD KP_IV = 1;
inline constexpr DWORD KP_MODE = 4;
inline constexpr DWORD KP_MODE_BITS = 5;
inline constexpr DWORD CRYPT_MODE_CBC = 1;

inline constexpr DWORD HP_HASHVAL = 2;
inline constexpr DWORD HP_HASHSIZE = 4;

inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD NTE_BAD_HASH = 0x80090002;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
inline constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
inline constexpr DWORD NTE_FAIL = 0x80090020;

// Error code of the calling thread's last failed Crypt* call.
DWORD CryptGetLastError();

// Only verify contexts exist here: the container must be null and flags CRYPT_VERIFYCONTEXT.
// The provider name is not looked at; the type must be PROV_RSA_FULL or PROV_RSA_AES.
BOOL CryptAcquireContextW(HCRYPTPROV* prov, const wchar_t* container, const wchar_t* provider, DWORD provType,
                          DWORD flags);
BOOL CryptReleaseContext(HCRYPTPROV prov, DWORD flags);

// Imports a PLAINTEXTKEYBLOB of CALG_AES_256 with a 32-byte key (no wrapping key).
BOOL CryptImportKey(HCRYPTPROV prov, const BYTE* blob, DWORD blobLen, HCRYPTKEY pubKey, DWORD flags,
                    HCRYPTKEY* key);
// KP_MODE (CRYPT_MODE_CBC only), KP_MODE_BITS (a DWORD, kept; CBC does not use it), KP_IV (16 bytes).
BOOL CryptSetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* data, DWORD flags);
// Decrypts *len bytes in place (a whole number of 16-byte blocks). With final set the PKCS #7
// padding is checked and removed; a bad padding fails with NTE_BAD_DATA and leaves the
// decrypted blocks in place with *len unchanged.
BOOL CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data, DWORD* len);
BOOL CryptDestroyKey(HCRYPTKEY key);

// CALG_SHA_256 or CALG_MD5, no key.
BOOL CryptCreateHash(HCRYPTPROV prov, ALG_ID alg, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash);
BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD len, DWORD flags);
// HP_HASHSIZE gives a DWORD; HP_HASHVAL the digest (ERROR_MORE_DATA when *len is too small,
// with *len set to the size needed). After HP_HASHVAL no more data can be hashed.
BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* len, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hash);

// Overwrites memory in a way the compiler keeps (for keys and passwords).
void SecureZeroMemory(void* p, size_t n);
