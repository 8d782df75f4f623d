#pragma once
// The forms in which the device list's logic writes a device's texts.
#include "platform/win32/WinTypes.h"

#include <string>
#include <string_view>

// The text with every carriage return and line feed removed.
std::wstring WithoutLineBreaks(std::wstring_view text);
// "00-1A-2B-3C-4D-5E".
std::wstring DashedMac(const BYTE* mac);
