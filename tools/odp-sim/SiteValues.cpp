/*
 * Loads the values shared by the whole installation and refuses a file in which one is missing or
 * malformed, so a successful Load leaves values the key and token code can use without further
 * length checks.
 */
#include "tools/odp-sim/SiteValues.h"

#include "tools/odp-sim/IniFile.h"

#include <algorithm>
#include <cstdlib>

namespace odpsim {

std::string SiteValues::DefaultPath() {
    const char* env = std::getenv("TUL_CONFIG");
    return env && *env ? env : "/etc/tul/tul.conf";
}

// Values go straight into *out as they are read, so after a false return it may be partly filled
// and must not be used.
bool SiteValues::Load(const std::string& path, SiteValues* out, std::string* why) {
    IniFile ini;
    if (!ini.Load(path, why)) return false;
    // An empty value counts as missing, and the first one found lacking is named in *why.
    auto need = [&](const char* section, const char* key, std::string* value) {
        auto v = ini.Value(section, key);
        if (!v || v->empty()) {
            *why = std::string("site configuration lacks [") + section + "] " + key;
            return false;
        }
        *value = *v;
        return true;
    };
    std::string group;
    if (!need("ODP", "GroupAddress", &group) || !need("Security", "KeyText", &out->keyText) ||
        !need("Security", "IvText", &out->ivText) || !need("Security", "TokenConstant", &out->tokenConstant) ||
        !need("Security", "FactoryPassword", &out->factoryPassword))
        return false;
    auto mac = ParseMac(group);
    if (!mac) {
        *why = "bad [ODP] GroupAddress";
        return false;
    }
    out->groupAddress = *mac;
    // Longer texts pass, as only the first 32 and 16 characters are used.
    if (out->keyText.size() < 32 || out->ivText.size() < 16) {
        *why = "[Security] KeyText needs 32 and IvText 16 characters";
        return false;
    }
    // The devices' firmware mixes a constant of exactly five printable ASCII characters.
    const bool printable = std::all_of(out->tokenConstant.begin(), out->tokenConstant.end(),
                                       [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (out->tokenConstant.size() != 5 || !printable) {
        *why = "[Security] TokenConstant needs exactly 5 printable ASCII characters";
        return false;
    }
    return true;
}

} // namespace odpsim
