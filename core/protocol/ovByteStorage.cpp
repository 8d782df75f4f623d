/*
 * Manages raw malloc storage through a caller's pointer and capacity pair, which change together
 * so that the capacity matches the block.
 */
#include "core/protocol/ovByteStorage.h"

#include <cstdlib>

namespace ovByteStorage {

std::uint8_t* Allocate(std::uint32_t capacity, std::uint32_t* got) {
    *got = 0;
    if (capacity == 0) return nullptr;
    auto* p = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (!p && capacity / 2) {
        capacity /= 2;
        p = static_cast<std::uint8_t*>(std::malloc(capacity));
    }
    if (p) *got = capacity;
    return p;
}

bool Reserve(std::uint8_t** data, std::uint32_t* capacity, std::uint32_t n) {
    if (n <= *capacity) return true;
    auto* p = static_cast<std::uint8_t*>(std::realloc(*data, n));
    if (!p) return false;
    *data = p;
    *capacity = n;
    return true;
}

bool Grow(std::uint8_t** data, std::uint32_t* capacity, std::uint64_t need) {
    if (need <= *capacity) return true;
    // The start of at least 2 matters, since 1 + 1/2 stays 1 and the loop would never end. For a
    // need of 10, c goes 2, 3, 4, 6, 9, 13.
    std::uint64_t c = *capacity > 2 ? *capacity : 2;
    while (c < need) c += c / 2;
    // Falls back to the exact need when only the rounding passes 32 bits.
    if (c > UINT32_MAX) c = need;
    if (c > UINT32_MAX) return false;
    return Reserve(data, capacity, static_cast<std::uint32_t>(c));
}

void Free(std::uint8_t** data, std::uint32_t* capacity) {
    std::free(*data);
    *data = nullptr;
    *capacity = 0;
}

} // namespace ovByteStorage
