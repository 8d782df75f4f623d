#pragma once
// The dialog face "Century Gothic" is served by URW Gothic: an alias loaded into fontconfig
// before the first font is looked up. Safe to call more than once.
namespace gdi {
bool InstallFontAliases();
}
