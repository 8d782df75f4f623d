/*
 * Converts between byte vectors, hex text and plain text so that tests can write and compare
 * binary data readably.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testhex {

// Skips characters that are not hex digits and drops an unpaired last digit. A 0x prefix is not
// understood: "0x12" pairs 0 with 1, giving the single byte 0x01.
inline std::vector<std::uint8_t> Bytes(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int hi = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

// Writes two lowercase digits per byte, high half first, without separators.
inline std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline std::string Hex(const std::vector<std::uint8_t>& v) {
    return Hex(v.data(), v.size());
}

inline std::vector<std::uint8_t> Text(std::string_view s) {
    return {s.begin(), s.end()};
}

} // namespace testhex
