#pragma once
// The log entry of every layer above the platform: the process's logger, registered by the
// application object; without one, logging does nothing.
#include "core/base/ovLogger.h"

// The registered logger, or null.
ovLogger* TulLogger();
void SetTulLogger(ovLogger* logger);

// Logs through the registered logger when there is one. Levels: 0 error, 1 warning,
// 2 information, 3 debug.
template <class... A> void TulLog(BYTE level, std::wstring_view format, const A&... args) {
    if (ovLogger* log = TulLogger()) log->Log(level, format, args...);
}
