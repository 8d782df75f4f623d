#pragma once
// The folders the program keeps its files in, without a trailing separator.
#include <string>

// $XDG_DATA_HOME (when absolute) or ~/.local/share; made when missing.
std::wstring GetAppDataFolder();
// $HOME, or the home folder of the user when HOME is unset.
std::wstring GetProfileFolder();
// $TMPDIR (when absolute) or /tmp.
std::wstring GetTempFolder();
// The folder of the running program file.
std::wstring GetProgramFolder();
