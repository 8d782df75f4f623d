#pragma once
// Where a firmware image comes from and goes to: the server from the catalogue's endpoint
// (https:// gives port 443, anything else port 80) and the file in the data folder.
#include "platform/win32/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

struct FwImageTarget {
    std::wstring host;
    WORD port = 80;
    std::wstring path;  // the file in the data folder

    // Nothing when the file name is unusable (see IsUsableFileName).
    static std::optional<FwImageTarget> From(std::wstring_view endpoint, std::wstring_view file);
    // The final component of a catalogue path, when it may become a file of the data folder:
    // not empty, ".", "..", no backslash or control character, none of the program's own
    // files ("tul.ini", "firmware.xml", "setup.exe", "language") nor a temporary ".download".
    static bool IsUsableFileName(std::wstring_view name);
};
