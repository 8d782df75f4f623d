#pragma once
// The registry as the program uses it: keys under HKEY_LOCAL_MACHINE holding named values
// of a type (REG_SZ, REG_DWORD, ...) with their bytes. Names of keys and values match
// without regard to case. The store is one file, "hklm.reg", in the folder named by
// TUL_REGISTRY_ROOT or /var/lib/tul/registry. Opening or creating a key for writing fails
// when that folder cannot be made or written, so callers fall back to their own files.
// Every change is written at once through a temporary file and a rename. The file is read
// line by line (LF or CR LF); a line that does not parse is skipped, and a file that had such
// lines or could not be read is kept as "hklm.reg.bad" before a write replaces it.
//
// Two views, as a 64-bit program sees them: the default and KEY_WOW64_64KEY open the 64-bit
// keys; KEY_WOW64_32KEY opens the 32-bit view, whose SOFTWARE key is SOFTWARE\WOW6432Node of
// the 64-bit one. A key opened from a handle of the 32-bit view stays in that view.
#include "platform/win32/WinTypes.h"

struct RegKey;
using HKEY = RegKey*;

extern HKEY const HKEY_LOCAL_MACHINE;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_WOW64_64KEY = 0x0100;
inline constexpr DWORD KEY_WOW64_32KEY = 0x0200;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, DWORD access, HKEY* result);
// Opens the key or makes it and the keys above it.
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, const wchar_t* keyClass, DWORD options,
                     DWORD access, const void* security, HKEY* result, DWORD* disposition);
// data null: only the type and the size. A buffer too small: ERROR_MORE_DATA and the size needed.
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);
