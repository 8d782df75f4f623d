#pragma once
// The hand-off of the listed access points to the separate AP Wizard tool: the tool's path as
// its installer recorded it, the list file in the temporary folder, and the tool's start.
#include "platform/win32/ProcessStarter.h"

#include <ctime>
#include <span>
#include <string>

class ovDevice;

// "ExecPath" of SOFTWARE\OrVEX\APW in the 64-bit registry view, else in the 32-bit one, each
// look logged; empty when the tool is not installed.
std::wstring FindApwTool();

// The list file's name for a local time: "tul-exports_YYYYMMDD-hhmmss.xml".
std::wstring ApwListName(const std::tm& local);

// Writes the list of the rows' devices of type 2, in row order, under the adapter's description,
// as a new file of that name in the folder. It never writes through a file or link that is
// already there: when the name is taken, the file goes into a new private folder inside the
// folder. The file's path, or empty when none could be written (then nothing is left behind).
std::wstring WriteApwList(const std::wstring& folder, const std::wstring& name, const std::wstring& adapter,
                          std::span<ovDevice* const> rows);

// Starts the tool in its own folder, with the two arguments "-aplist" and the list's path when
// there is a list, with none otherwise.
process::Child StartApwTool(const std::wstring& tool, const std::wstring& list);

// The button's work once the tool is known: with rows, the list written to the temporary folder
// under the current local time and the tool started with it; without rows, or when the list
// could not be written, the tool started without one.
process::Child HandOffToApw(const std::wstring& tool, const std::wstring& adapter, std::span<ovDevice* const> rows);
