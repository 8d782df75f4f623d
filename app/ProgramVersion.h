#pragma once
// The program's own file version, four numbers (0 each when the file has none).
#include "platform/win32/WinTypes.h"

struct ProgramVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    DWORD revision = 0;

    // Read from the running program file.
    static ProgramVersion Read();
};
