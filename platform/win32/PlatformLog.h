#pragma once
// Where the platform layer reports what it recovered from (a corrupt store file, an
// unreadable INI file). The application routes it to its logger; without a sink nothing
// is written.
#include "platform/win32/WinTypes.h"

#include <functional>
#include <string_view>

namespace platformlog {

using Sink = std::function<void(BYTE level, std::wstring_view message)>;

void SetSink(Sink sink);
// Levels as the program's log: 0 error, 1 warning, 2 information, 3 debug.
void Write(BYTE level, std::wstring_view message);

} // namespace platformlog
