#pragma once
// The stored form of the device list's column order ("CtrlListColumns"): the one-bit masks
// of the columns in display order as lowercase hexadecimal, one space between them.
#include "platform/win32/WinTypes.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The masks of the display positions, all thirteen when there are thirteen. (Older texts
// held only the first twelve: 35 characters for the columns 0x1 to 0x800.)
std::wstring FormatColumnOrder(std::span<const DWORD> displayMasks);

// Table indices of the columns in display order. A text of 35 characters (twelve masks) or
// of 40 (thirteen) is read token by token: a token places the first unplaced column of that
// mask; unknown and repeated tokens are skipped. The columns not placed follow in table
// order; any other text gives the table order.
std::vector<size_t> ReadColumnOrder(std::wstring_view stored, std::span<const DWORD> tableMasks);
