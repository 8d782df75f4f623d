/*
 * Builds the title font in m_font and hands it to the group box with a redraw.
 */
#include "platform/widgetkit/ovGroup.h"

void ovGroup::SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face) {
    m_font.CreateTextFont(height, width, pitchAndFamily, face);
    SetFont(&m_font, TRUE);
}
