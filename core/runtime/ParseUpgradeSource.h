#pragma once
// Fills a device's upgrade record from its F/W Upgraded Protocol information text.
#include <string_view>

struct UpgradeSource;

inline constexpr int UPGRADE_PARSE_ADDRESS = 1;

// Mode 1 reads the text as an address: "ftp://host[:port]/folder/file" gives method 2 (FTP),
// anything else method 1 (TFTP). Other modes change nothing.
void ParseUpgradeSource(std::wstring_view text, UpgradeSource* record, int mode);
