#pragma once
// Conversions between the program's wide texts and the byte forms it reads and writes:
// UTF-8, UTF-16LE (files the Windows program kept in UTF-16) and Latin-1 (device texts).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

std::string ToUtf8(std::wstring_view w);
// Invalid sequences become U+FFFD.
std::wstring FromUtf8(std::string_view s);

// UTF-16LE bytes, no byte-order mark.
std::string ToUtf16Le(std::wstring_view w);
// Decodes UTF-16LE bytes (an odd trailing byte is dropped, lone surrogates become U+FFFD).
std::wstring FromUtf16Le(std::string_view bytes);

// The length of a text in UTF-16 units, as a Windows string counts it (characters above U+FFFF
// count two).
size_t Utf16Length(std::wstring_view w);
// The longest start of the text that fits in maxUnits UTF-16 units; a character is never split.
std::wstring_view CutToUtf16(std::wstring_view w, size_t maxUnits);

// Latin-1: every byte is the code point of the same value.
std::wstring FromLatin1(std::string_view bytes);
// Empty when a character has no 8-bit form (at or above U+0100).
std::optional<std::string> ToLatin1(std::wstring_view w);

// Case-insensitive comparison of ASCII letters (the rest compares by code point).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring ToLowerAscii(std::wstring_view w);

} // namespace text
