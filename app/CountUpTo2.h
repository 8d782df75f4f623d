#pragma once
// A counter that stops at 2.
#include "platform/win32/WinTypes.h"

// Increments the counter unless it already holds 2; the counter's value.
inline DWORD CountUpTo2(DWORD& counter) {
    if (counter != 2) ++counter;
    return counter;
}
