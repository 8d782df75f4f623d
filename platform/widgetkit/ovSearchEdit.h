#pragma once
// The quick-search field: an edit drawn inside a frame of skin pieces (left, middle and right,
// normal and focused).
#include "platform/mfc/CEdit.h"

#include <QImage>
#include <array>

class ovSearchEdit : public CEdit {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetSkin(UINT left, UINT middle, UINT right, UINT focusLeft, UINT focusMiddle, UINT focusRight);
    void SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    std::array<QImage, 6> m_pieces;
    CFont m_font;
};
