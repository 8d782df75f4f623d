#pragma once
// One digest or cipher algorithm of the cryptographic provider: AES-256-CBC decryption with the
// key and IV rows of PwdSecurityTable, or hashing. Made on the stack for one job, one thread.
#include "platform/cryptoapi/CryptoApi.h"

class ovBuffer;

class ovDigest {
  public:
    static constexpr DWORD kNoRow = 0xFFFFFFFF;

    explicit ovDigest(ALG_ID algorithm);
    virtual ~ovDigest();
    ovDigest(const ovDigest&) = delete;
    ovDigest& operator=(const ovDigest&) = delete;

    // The security mode of a table row; 0 for a row outside the table.
    static DWORD SecurityMode(DWORD row);

    void SetIvIndex(DWORD row) { m_nIvIndex = row; }
    void SetKeyIndex(DWORD row) { m_nKeyIndex = row; }
    bool IsReady() const;

    // Decrypts the buffer in place; its length becomes the plaintext's. A bad padding is taken
    // as it stands (the whole decrypted buffer).
    bool Decrypt(ovBuffer& data);
    // The digest of the bytes into out.
    bool Hash(ovBuffer& out, const BYTE* bytes, DWORD length);

  private:
    bool ImportKey(HCRYPTKEY* key) const;
    static bool SetKeyParam(HCRYPTKEY key, DWORD param, const BYTE* value);
    void DestroyHash();

    ALG_ID m_algId;
    HCRYPTPROV m_hProv = nullptr;
    HCRYPTHASH m_hHash = nullptr;
    DWORD m_nIvIndex = kNoRow;
    DWORD m_nKeyIndex = kNoRow;
};
