#pragma once
// HMAC-SHA1 (RFC 2104): 64-byte blocks, keys longer than a block are hashed first.
#include "core/protocol/sha1.h"

void hmac_sha1_vector(const std::uint8_t* key, std::size_t key_length, std::size_t count,
                      const std::uint8_t* const addr[], const std::size_t length[],
                      std::uint8_t mac[SHA1_DIGEST_SIZE]);
void hmac_sha1(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* data, std::size_t length,
               std::uint8_t mac[SHA1_DIGEST_SIZE]);
