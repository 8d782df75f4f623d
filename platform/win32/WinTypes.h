/*
 * Fixes the widths of the Windows types, so that DWORD and LONG stay 32 bits even where long has
 * 64, and WPARAM and LPARAM are wide enough for a pointer.
 */
#pragma once
// Windows scalar types and constants as the rest of the program uses them.
#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

#ifndef TRUE
// Guarded because a platform or library header may already define these names.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Has the same bits as WAIT_FAILED; one is a timeout argument, the other a result, so they must
// not be mixed.
inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
// With at most 64 handles, WAIT_OBJECT_0 + i runs from 0 to 63 and cannot meet WAIT_TIMEOUT or
// WAIT_FAILED.
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr UINT WM_USER = 0x0400;
