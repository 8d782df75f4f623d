#pragma once
// Base64 (RFC 4648 alphabet, "=" padding) of the salted credential token.

// Encodes n bytes into out (room for 4 * ((n + 2) / 3) + 1 characters), NUL-terminated;
// length := characters written, NUL excluded. n <= 0 writes nothing.
void Base64Encode(const unsigned char* data, char* out, int n, int* length);
