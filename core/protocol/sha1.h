#pragma once
// SHA-1 (FIPS 180-4).
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t SHA1_DIGEST_SIZE = 20;
inline constexpr std::size_t SHA1_BLOCK_SIZE = 64;

struct sha1_ctx {
    std::uint32_t state[5];
    std::uint64_t count; // bytes hashed
    std::uint8_t buffer[SHA1_BLOCK_SIZE];
};

void sha1_init(sha1_ctx* ctx);
void sha1_update(sha1_ctx* ctx, const std::uint8_t* data, std::size_t length);
void sha1_final(sha1_ctx* ctx, std::uint8_t digest[SHA1_DIGEST_SIZE]);
// One compression of a 64-byte block into the state.
void sha1_transform(std::uint32_t state[5], const std::uint8_t block[SHA1_BLOCK_SIZE]);
// Digest of the concatenation of count byte ranges.
void sha1_vector(std::size_t count, const std::uint8_t* const addr[], const std::size_t length[],
                 std::uint8_t digest[SHA1_DIGEST_SIZE]);
