#pragma once
// The settings store's registry helpers: open-or-create a key in a given view, and read
// or write one text or number value. A null key makes every read give its default and
// every write fail.
#include "platform/win32/Registry.h"

#include <string>

// An empty or absent sub-key gives the parent itself. Otherwise the key is opened with all
// access (allAccess) or read access in the 32-bit view, and made when create is set.
HKEY RegOpenOrCreateKey32(HKEY parent, const wchar_t* subKey, bool allAccess, bool create);
// The same in the 64-bit view.
HKEY RegOpenOrCreateKey64(HKEY parent, const wchar_t* subKey, bool allAccess, bool create);

// The REG_SZ text up to its first NUL; the default for a missing, empty or other-typed value.
std::wstring RegReadString(HKEY key, const wchar_t* name, const std::wstring& defaultText);
// A value of at most 4 bytes of any type as a number (missing bytes 0); else the default.
DWORD RegReadDword(HKEY key, const wchar_t* name, DWORD defaultValue);
// REG_SZ with its NUL; an empty or absent text as one NUL. 1 on success, 0 otherwise.
int RegWriteString(HKEY key, const wchar_t* name, const wchar_t* text);
int RegWriteDword(HKEY key, const wchar_t* name, DWORD value);
