/*
 * Formats device texts into new strings; DashedMac reads six bytes, so its pointer must not be
 * null.
 */
#include "mainwnd/DeviceTexts.h"

#include "platform/win32/Format.h"

std::wstring WithoutLineBreaks(std::wstring_view text) {
    std::wstring out(text);
    std::erase_if(out, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    return out;
}

std::wstring DashedMac(const BYTE* mac) {
    return FormatW(L"%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}
