#pragma once
// The check of a downloaded installer: an Ed25519 signature, made with the release key, of the
// object's name ("tul/1.2.3/next"), a line feed and the file's bytes. The site file holds the
// public half ([Update] InstallerPublicKey: the base64 line of the key's PEM form,
// "MCowBQYDK2VwAyEA...").
#include <string>
#include <string_view>

class InstallerSignature {
public:
    static constexpr size_t kSignatureSize = 64;

    // True when signature is a valid signature of data under the key. Otherwise false, with
    // what was wrong in why (a key that is not an Ed25519 public key, a signature of the wrong
    // size, or one that does not match).
    static bool Verify(std::wstring_view publicKey, std::string_view data, std::string_view signature,
                       std::wstring& why);
};
