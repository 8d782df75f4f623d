#pragma once
// A group box whose title takes the dialog face.
#include "platform/mfc/CButton.h"

class ovGroup : public CButton {
public:
    void SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);

private:
    CFont m_font;
};
