#pragma once
// An owner-drawn button without a background of its own: derived buttons draw their face in
// DrawItem over whatever the dialog painted behind them. Made from a check box, it draws its box
// (images 3022 empty, 3023 ticked, 3024 disabled) left of the caption; made from a radio button,
// its round mark.
#include "platform/mfc/CButton.h"
#include "platform/mfc/CListCtrl.h"

inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;

class CTransParentButton : public CButton {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    // Draws the caption; derived buttons draw their own face.
    virtual void DrawItem(LPDRAWITEMSTRUCT draw);

protected:
    void OnPaint();
    // The face in the button's state, drawn through DrawItem onto dc.
    void PaintItem(CDC& dc);
    DECLARE_MESSAGE_MAP()

protected:
    CFont m_font;
    COLORREF m_textColour = RGB(51, 51, 51);
    bool m_bCheckBox = false;
    bool m_bRadio = false;

private:
    static void DrawRadioMark(CDC& dc, const CRect& rc, UINT state);
};
