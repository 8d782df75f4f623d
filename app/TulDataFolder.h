#pragma once
// The program's data folder: "TUL" in the user's application-data folder.
#include <string>

std::wstring GetTulDataFolder();
