/*
 * Joins the path text only; no folder is created here.
 */
#include "app/TulDataFolder.h"

#include "platform/win32/SpecialFolders.h"

std::wstring GetTulDataFolder() { return GetAppDataFolder() + L"/TUL"; }
