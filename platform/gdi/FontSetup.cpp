/*
 * Adds a rule to the current Fontconfig configuration that makes requests for Century Gothic
 * resolve to URW Gothic.
 */
#include "platform/gdi/FontSetup.h"

#include <fontconfig/fontconfig.h>

namespace gdi {

static const char kAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>Century Gothic</family>
    <prefer><family>URW Gothic</family></prefer>
  </alias>
  <match target="pattern">
    <test name="family"><string>Century Gothic</string></test>
    <edit name="family" mode="assign" binding="same"><string>URW Gothic</string></edit>
  </match>
</fontconfig>
)";

bool InstallFontAliases() {
    // The static initialiser runs once per process and keeps its result, so a failed first call is
    // not tried again.
    static const bool installed = [] {
        if (!FcInit()) return false;
        FcConfig* config = FcConfigGetCurrent();
        return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue) == FcTrue;
    }();
    return installed;
}

} // namespace gdi
