#pragma once
// The program's own string table: the English texts of ids 7001 to 7279 (and 7280 "b2").
#include "platform/win32/WinTypes.h"

#include <string_view>

namespace res {

inline constexpr UINT kFirstStringId = 7001;
inline constexpr UINT kLastStringId = 7279;

// The built-in text of an id from 7001 to 7280; empty for any other id.
std::wstring_view BuiltinString(UINT id);

} // namespace res
