#pragma once
// Small stateless helpers shared across the program: paths and file names, the
// program's version, the IPv4 and MAC text forms, texts without line breaks, 8-bit to wide
// conversion, hexadecimal digits and the fixed 260-character text buffers. Paths take '\'
// and '/' as separators.
#include "platform/win32/Format.h"
#include "platform/win32/WinTypes.h"

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

inline constexpr size_t kPathBuffer = 260;

// The folder of the running program file.
void GetAppFolder(std::wstring& out);
// The path of the running program file (the module file name); empty when unknown.
std::wstring GetProgramPath();
// The text before the last separator, with a separator added when no other is left in it
// (C:\a gives C:\, /a gives /); empty without a separator and for a lone "\".
std::wstring GetParentFolder(std::wstring_view path);
// The text after the last separator; the whole text without one.
std::wstring GetFileNameFromPath(std::wstring_view path);
// The text after the last '/'; the whole text without one.
std::wstring GetUrlFileName(std::wstring_view url);
// The file name cut before its last '.'; the whole name without one.
std::wstring GetFileTitleFromPath(std::wstring_view path);
// True for an existing file or folder.
bool IsFileExist(std::wstring_view path);

// selector 2 (file version) or 1 (product version) of a program file: the four 16-bit words.
// Only the program's own file carries a version here; for other files and other selectors
// the outputs stay as they are.
void GetFileVersionWords(int selector, std::wstring_view path, DWORD* w1, DWORD* w2, DWORD* w3, DWORD* w4);

// Dotted decimal of an address kept in network order, first byte first.
std::wstring IpToString(std::uint32_t addressNetworkOrder);
// The six address bytes as "00-1A-2B-3C-4D-5E".
std::wstring DashedMac(const BYTE* mac);
// The text with every carriage return and line feed removed.
std::wstring WithoutLineBreaks(std::wstring_view text);

// From UTF-8 (utf8 set) or the 8-bit code page (Latin-1) into out, counted in characters.
// inLength -1: up to and with the input's NUL. A buffer with outLength 0: 0, untouched. No
// buffer: the count needed. Too small a buffer: 0 and an empty text. Returns the count
// written, with a NUL after it when there is room.
int MultiByteToWideText(bool utf8, wchar_t* out, int outLength, const char* in, int inLength);
int Utf8ToWide(wchar_t* out, int outLength, const char* in, int inLength);

// '0'..'9' -> 0..9, 'A'..'F' -> 10..15, any other c -> c - 87 (so 'a'..'f' -> 10..15).
int HexDigitValue(char c);
BYTE HexByteToInt(char high, char low);

// Copies at most count characters of source (it ends at its NUL) and a NUL; at most 259.
void CopyString260(wchar_t* out, const wchar_t* source, size_t count);

// Formats like the wide printf family into a 260-character buffer, cut to 259 and a NUL.
template <class... A> void FormatPath260(wchar_t* out, std::wstring_view format, const A&... args) {
    std::wstring text = FormatW(format, args...);
    CopyString260(out, text.c_str(), text.size());
}
