/*
 * Packs each three input bytes into a 24-bit number and cuts it into four 6-bit alphabet indexes.
 */
#include "core/device/Base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void Base64Encode(const unsigned char* data, char* out, int n, int* length) {
    if (n <= 0 || !data || !out)
        return;
    int o = 0;
    for (int i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(data[i]) << 16;
        if (i + 1 < n)
            v |= static_cast<unsigned>(data[i + 1]) << 8;
        if (i + 2 < n)
            v |= data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        // A last group of one byte gives two characters and "==", one of two bytes three and "=".
        out[o++] = i + 1 < n ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out[o++] = i + 2 < n ? kAlphabet[v & 0x3F] : '=';
    }
    out[o] = '\0';
    if (length)
        *length = o;
}
