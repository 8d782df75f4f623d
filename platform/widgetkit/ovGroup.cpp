#include "platform/widgetkit/ovGroup.h"

void ovGroup::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfPitchAndFamily = pitchAndFamily;
    CFont::SetFaceName(lf, face ? face : L"");
    m_font.CreateFontIndirect(&lf);
    SetFont(&m_font, TRUE);
}
