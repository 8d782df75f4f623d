#pragma once
// Key names of the language files: index i is the key of string id 7001 + i.
#include <array>

namespace res {
extern const std::array<const wchar_t*, 279> IdsKeyTable;
}
