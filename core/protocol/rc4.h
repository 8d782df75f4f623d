#pragma once
// RC4: key schedule over a 256-entry state, then the keystream generator.
#include <cstddef>
#include <cstdint>

struct rc4_state {
    std::uint8_t i;
    std::uint8_t j;
    std::uint8_t s[256];
};

std::size_t rc4_state_size();
// Key schedule; an empty key acts as the single byte 0x00.
void rc4_init(rc4_state* state, const std::uint8_t* key, std::size_t key_length);
// XORs length keystream bytes onto in, into out (in and out may be the same).
void rc4_update(rc4_state* state, const std::uint8_t* in, std::uint8_t* out, std::size_t length);
// Key schedule and keystream in one call.
void rc4_crypt(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* in, std::uint8_t* out,
               std::size_t length);
