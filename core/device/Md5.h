#pragma once
// MD5 message digest (RFC 1321), used for the salted credential token.
#include <cstdint>

struct MD5_CTX {
    std::uint32_t state[4];
    std::uint32_t count[2]; // number of bits, modulo 2^64 (low word first)
    unsigned char buffer[64];
};

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const unsigned char* input, unsigned int length);
// Writes the 16-byte digest and wipes the context.
void MD5Final(unsigned char digest[16], MD5_CTX* ctx);

void MD5Transform(std::uint32_t state[4], const unsigned char block[64]);
void MD5Encode(unsigned char* output, const std::uint32_t* input, unsigned int length);
void MD5Decode(std::uint32_t* output, const unsigned char* input, unsigned int length);
void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int length);
void MD5_memset(unsigned char* output, int value, unsigned int length);
