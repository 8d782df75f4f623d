#pragma once
// A font made from a LOGFONT description and its Qt form.
#include "platform/gdi/GdiTypes.h"

#include <QFont>
#include <string>

class CFont {
public:
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    // Height, weight and face: the three values the program passes (others default).
    BOOL CreatePointFont(int pointSizeTenths, const wchar_t* face);
    // Height, width, pitch-and-family and face (null: none): what the skinned controls set.
    BOOL CreateTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    int GetLogFont(LOGFONTW* lf) const;
    BOOL DeleteObject();
    bool IsValid() const { return m_valid; }
    QFont ToQFont() const;

    // The Qt font of a description: |height| pixels of character height.
    static QFont QFontFromLogFont(const LOGFONTW& lf);
    static void SetFaceName(LOGFONTW& lf, std::wstring_view face);

private:
    LOGFONTW m_lf{};
    bool m_valid = false;
};
using HFONT = CFont*;
