/*
 * Implements the RC4 stream cipher. The key shuffles a 256-entry permutation, and each update
 * resumes the keystream from the indexes saved in the state, so one message may be split over
 * several calls in order. Encrypting and decrypting are the same operation.
 */
#include "core/protocol/rc4.h"

#include <utility>

std::size_t rc4_state_size() {
    return sizeof(rc4_state);
}

void rc4_init(rc4_state* state, const std::uint8_t* key, std::size_t key_length) {
    static const std::uint8_t kZero = 0;
    // With length 0 the wrap test in the key loop would never match, and it would read 256 bytes
    // through key.
    if (key_length == 0) {
        key = &kZero;
        key_length = 1;
    }
    for (int n = 0; n < 256; ++n) state->s[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    for (std::size_t n = 0, k = 0; n < 256; ++n) {
        j = static_cast<std::uint8_t>(j + state->s[n] + key[k]);
        std::swap(state->s[n], state->s[j]);
        if (++k == key_length) k = 0;
    }
    state->i = 0;
    state->j = 0;
}

void rc4_update(rc4_state* state, const std::uint8_t* in, std::uint8_t* out, std::size_t length) {
    std::uint8_t i = state->i, j = state->j;
    for (std::size_t n = 0; n < length; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state->s[i]);
        std::swap(state->s[i], state->s[j]);
        // in[n] is read before out[n] is written, so working in place is possible; the cast wraps
        // the index at 256.
        out[n] = in[n] ^ state->s[static_cast<std::uint8_t>(state->s[i] + state->s[j])];
    }
    state->i = i;
    state->j = j;
}

void rc4_crypt(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* in, std::uint8_t* out,
               std::size_t length) {
    rc4_state state;
    rc4_init(&state, key, key_length);
    rc4_update(&state, in, out, length);
}
