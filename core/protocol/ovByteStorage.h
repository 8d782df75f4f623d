#pragma once
// Allocation and growth rules shared by ovBuffer and ovPacket.
#include <cstdint>

namespace ovByteStorage {

// Asks for capacity bytes, then once for half of it; null and *got = 0 when both fail.
std::uint8_t* Allocate(std::uint32_t capacity, std::uint32_t* got);
// Reallocates to exactly n bytes when n exceeds *capacity; false (nothing changed) on failure.
bool Reserve(std::uint8_t** data, std::uint32_t* capacity, std::uint32_t n);
// Makes room for need bytes in all: from max(capacity, 2), c += c/2 until c >= need.
bool Grow(std::uint8_t** data, std::uint32_t* capacity, std::uint64_t need);
void Free(std::uint8_t** data, std::uint32_t* capacity);

} // namespace ovByteStorage
