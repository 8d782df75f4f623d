#pragma once
// The auth field of get and set PDUs (HMAC-SHA1 over the PDU with the field zeroed) and the
// RC4 cipher of the Password TLV value.
#include <cstdint>

inline constexpr std::uint32_t ODP_KEY_MAX = 255;

// Gives the key for a MAC: writes up to 255 bytes and their count; 0 when a key was given.
using odp_key_cb_t = int (*)(const std::uint8_t* mac, std::uint32_t* key_length, std::uint8_t* key);

// Writes the authenticator of the first length bytes into out (20 bytes); the auth field
// inside the PDU must be zero. Zero output without callback or with an empty key; out is
// left as it was when the callback fails, and the result is then nonzero (else 0).
int odp_compute_auth(odp_key_cb_t get_key, const std::uint8_t* mac, const std::uint8_t* pdu,
                      std::uint32_t length, std::uint8_t* out);
// 0 when the PDU's auth field matches the authenticator computed with it zeroed.
int odp_verify_auth(odp_key_cb_t get_key, const std::uint8_t* mac, const std::uint8_t* pdu,
                    std::uint32_t length);

// RC4 transform of a 255-byte value in place: 0; -1 when the round-trip check failed;
// 255 without memory. The value is unchanged unless 0. An empty key acts as the byte 0x00.
int odp_tlv_rc4(const std::uint8_t* key, std::uint32_t key_length, std::uint8_t* value);
// With the key of the peer (encipher) or of the own MAC (decipher): odp_tlv_rc4's result,
// or 255 without callback or when it fails.
int odp_encrypt_password_tlv(odp_key_cb_t get_key, const std::uint8_t* peer_mac, std::uint8_t* value);
int odp_decrypt_password_tlv(odp_key_cb_t get_key, const std::uint8_t* own_mac, std::uint8_t* value);
