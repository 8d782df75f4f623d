/*
 * Computes and checks the authenticator of a PDU and enciphers Password values, both with a key
 * fetched through a callback for a given MAC. Each call fetches the key afresh into a local Key,
 * so no state is kept between calls. Sending fills the field with odp_compute_auth, and receiving
 * compares it through odp_verify_auth.
 */
#include "core/protocol/odp_auth.h"

#include "core/protocol/hmac_sha1.h"
#include "core/protocol/odp_frame.h"
#include "core/protocol/rc4.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kValueSize = 255;

struct Key {
    std::uint8_t bytes[ODP_KEY_MAX] = {};
    std::uint32_t length = 0;
    ~Key() { std::memset(bytes, 0, sizeof bytes); }
};

// Asks the callback into a zeroed key; false when it fails or reports more than the buffer.
bool FetchKey(odp_key_cb_t get_key, const std::uint8_t* mac, Key* key) {
    if (get_key(mac, &key->length, key->bytes) != 0) return false;
    return key->length <= ODP_KEY_MAX;
}

// HMAC of the PDU with its auth field read as zero (the PDU itself is not touched).
void HmacZeroedAuth(const Key& key, const std::uint8_t* pdu, std::uint32_t length, std::uint8_t* out) {
    static const std::uint8_t kZero[ODP_AUTH_SIZE] = {};
    const std::uint8_t* addr[] = {pdu, kZero, pdu + ODP_OFF_AUTH + ODP_AUTH_SIZE};
    const std::size_t len[] = {ODP_OFF_AUTH, ODP_AUTH_SIZE, length - ODP_OFF_AUTH - ODP_AUTH_SIZE};
    hmac_sha1_vector(key.bytes, key.length, 3, addr, len, out);
}

// Does one pass only. The state is set up again each time, so the keystream restarts and a second
// pass undoes the first.
void RoundTrip(const std::uint8_t* key, std::uint32_t keyLength, rc4_state* state, const std::uint8_t* in,
               std::uint8_t* out) {
    rc4_init(state, key, keyLength);
    rc4_update(state, in, out, kValueSize);
}

int PasswordCipher(odp_key_cb_t get_key, const std::uint8_t* mac, std::uint8_t* value) {
    if (!get_key) return 255;
    Key key;
    if (!FetchKey(get_key, mac, &key)) return 255;
    return odp_tlv_rc4(key.bytes, key.length, value);
}

} // namespace

// Here out may be the PDU's own auth field, since the digest is written after the PDU has been
// read.
int odp_compute_auth(odp_key_cb_t get_key, const std::uint8_t* mac, const std::uint8_t* pdu,
                     std::uint32_t length, std::uint8_t* out) {
    if (!get_key) {
        std::memset(out, 0, ODP_AUTH_SIZE);
        return 0;
    }
    Key key;
    if (!FetchKey(get_key, mac, &key)) return 1;
    if (key.length == 0)
        std::memset(out, 0, ODP_AUTH_SIZE);
    else
        hmac_sha1(key.bytes, key.length, pdu, length, out);
    return 0;
}

int odp_verify_auth(odp_key_cb_t get_key, const std::uint8_t* mac, const std::uint8_t* pdu,
                    std::uint32_t length) {
    if (length < ODP_HEADER_SIZE) return 1;
    // Unlike odp_compute_auth, a missing callback is a failure here.
    if (!get_key) return 1;
    Key key;
    if (!FetchKey(get_key, mac, &key)) return 1;
    // Stays all zero for an empty key, which is what odp_compute_auth writes in that case.
    std::uint8_t expected[ODP_AUTH_SIZE] = {};
    if (key.length) HmacZeroedAuth(key, pdu, length, expected);
    return std::memcmp(expected, pdu + ODP_OFF_AUTH, ODP_AUTH_SIZE) == 0 ? 0 : 1;
}

// Value must have room for 255 bytes whatever the length of the text in it, because the whole
// block is transformed.
int odp_tlv_rc4(const std::uint8_t* key, std::uint32_t key_length, std::uint8_t* value) {
    auto* state = static_cast<rc4_state*>(std::malloc(rc4_state_size()));
    if (!state) return 255;
    std::uint8_t transformed[kValueSize];
    std::uint8_t check[kValueSize];
    RoundTrip(key, key_length, state, value, transformed);
    RoundTrip(key, key_length, state, transformed, check);
    int result = -1;
    if (std::memcmp(check, value, kValueSize) == 0) {
        std::memcpy(value, transformed, kValueSize);
        result = 0;
    }
    std::memset(state, 0, sizeof *state);
    std::free(state);
    return result;
}

// RC4 is its own inverse, so both directions share PasswordCipher and differ only in whose MAC
// selects the key.
int odp_encrypt_password_tlv(odp_key_cb_t get_key, const std::uint8_t* peer_mac, std::uint8_t* value) {
    return PasswordCipher(get_key, peer_mac, value);
}

int odp_decrypt_password_tlv(odp_key_cb_t get_key, const std::uint8_t* own_mac, std::uint8_t* value) {
    return PasswordCipher(get_key, own_mac, value);
}
