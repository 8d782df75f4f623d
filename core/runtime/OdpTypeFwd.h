#pragma once
// TLV type number as the command blocks carry it.
#include <cstdint>
using odp_type_t = std::uint8_t;
