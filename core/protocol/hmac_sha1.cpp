/*
 * Computes HMAC-SHA1 over a message given as a list of pieces, which are hashed in order as if
 * they were contiguous. The single-buffer form just passes a list of one piece.
 */
#include "core/protocol/hmac_sha1.h"

#include <cstring>

void hmac_sha1_vector(const std::uint8_t* key, std::size_t key_length, std::size_t count,
                      const std::uint8_t* const addr[], const std::size_t length[],
                      std::uint8_t mac[SHA1_DIGEST_SIZE]) {
    std::uint8_t block[SHA1_BLOCK_SIZE] = {};
    // A 70-byte key becomes its 20-byte digest followed by 44 zero bytes, while a 16-byte key is
    // followed by 48. The key may be null when its length is 0.
    if (key_length > SHA1_BLOCK_SIZE) {
        const std::uint8_t* k[] = {key};
        sha1_vector(1, k, &key_length, block);
    } else if (key_length) {
        std::memcpy(block, key, key_length);
    }
    std::uint8_t pad[SHA1_BLOCK_SIZE];
    for (std::size_t i = 0; i < SHA1_BLOCK_SIZE; ++i) pad[i] = block[i] ^ 0x36;
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, pad, sizeof pad);
    for (std::size_t i = 0; i < count; ++i) sha1_update(&ctx, addr[i], length[i]);
    std::uint8_t inner[SHA1_DIGEST_SIZE];
    sha1_final(&ctx, inner);
    for (std::size_t i = 0; i < SHA1_BLOCK_SIZE; ++i) pad[i] = block[i] ^ 0x5C;
    sha1_init(&ctx);
    sha1_update(&ctx, pad, sizeof pad);
    sha1_update(&ctx, inner, sizeof inner);
    // The message was fully read in the inner pass, so mac may lie inside it.
    sha1_final(&ctx, mac);
    std::memset(block, 0, sizeof block);
    std::memset(pad, 0, sizeof pad);
}

void hmac_sha1(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* data, std::size_t length,
               std::uint8_t mac[SHA1_DIGEST_SIZE]) {
    const std::uint8_t* addr[] = {data};
    hmac_sha1_vector(key, key_length, 1, addr, &length, mac);
}
