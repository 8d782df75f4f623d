#pragma once
// Where a device fetches a new firmware from, parsed from its F/W Upgraded Protocol text.
#include "platform/win32/WinTypes.h"

#include <string>

struct UpgradeSource {
    DWORD method = 0; // 0 none, 1 TFTP, 2 FTP
    std::wstring host;
    DWORD port = 0;
    std::wstring path;   // folder of a local file path (before its last "\")
    std::wstring folder; // folder of an address path (before its last "/")
    std::wstring file;   // file name (after the last "/" or "\")
};
