#pragma once
// The installation's shared values, read from the same site configuration file the program
// reads ($TUL_CONFIG, else /etc/tul/tul.conf).
#include "tools/odp-sim/Wire.h"

#include <string>

namespace odpsim {

struct SiteValues {
    Mac groupAddress{};
    std::string keyText;       // AES-256 key: its first 32 characters
    std::string ivText;        // AES IV: its first 16 characters
    std::string tokenConstant; // mixed into the salted token
    std::string factoryPassword;

    // False (and why) when the file cannot be read or a value is missing or malformed.
    static bool Load(const std::string& path, SiteValues* out, std::string* why);
    static std::string DefaultPath();
};

} // namespace odpsim
