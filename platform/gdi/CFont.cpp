/*
 * Keeps a font as a LOGFONT description and builds the Qt font from it on request. The creating
 * methods fill a description and end in CreateFontIndirect, which copies it and marks the object
 * valid; DeleteObject just clears that mark.
 */
#include "platform/gdi/CFont.h"

#include "platform/win32/TextCodec.h"

BOOL CFont::CreateFontIndirect(const LOGFONTW* lf) {
    if (!lf) return FALSE;
    m_lf = *lf;
    // Ends the name even if the caller filled the whole array, since QFontFromLogFont reads up to
    // the terminator.
    m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
    m_valid = true;
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, const wchar_t* face) {
    LOGFONTW lf;
    // Converts to pixels at 96 DPI, negative to mean character height: 90, or 9 points, gives -12.
    lf.lfHeight = -(pointSizeTenths * 96 / 720);
    SetFaceName(lf, face ? face : L"");
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfPitchAndFamily = pitchAndFamily;
    SetFaceName(lf, face ? face : L"");
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTW* lf) const {
    if (!lf || !m_valid) return 0;
    *lf = m_lf;
    return static_cast<int>(sizeof(LOGFONTW));
}

BOOL CFont::DeleteObject() {
    bool was = m_valid;
    m_valid = false;
    return was ? TRUE : FALSE;
}

QFont CFont::ToQFont() const { return QFontFromLogFont(m_lf); }

QFont CFont::QFontFromLogFont(const LOGFONTW& lf) {
    QFont f(QString::fromStdWString(std::wstring(lf.lfFaceName)));
    // Negative heights are character heights; positive ones cell heights (about 1.25 times larger).
    int px = lf.lfHeight < 0 ? -lf.lfHeight : (lf.lfHeight * 4) / 5;
    // A height of 20 and one of -16 both give 16 pixels; 0 keeps Qt's default size.
    if (px > 0) f.setPixelSize(px);
    f.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

void CFont::SetFaceName(LOGFONTW& lf, std::wstring_view face) {
    size_t n = std::min(face.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    std::copy_n(face.begin(), n, lf.lfFaceName);
}
