#pragma once
// A text static that draws its text over the dialog's painted background without filling it.
// Flag 1 of SetTextFont makes a title line: one line, vertically centred, semi-bold.
#include "platform/mfc/CStatic.h"

class ovStatic : public CStatic {
public:
    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face, int flag = 0);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    bool IsTitleLine() const { return m_bTitle; }
    const CFont& TextFont() const { return m_font; }
    void SetWindowText(std::wstring_view text) override;
    CString GetWindowText() const override { return m_strText; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CString m_strText;
    CFont m_font;
    COLORREF m_textColour = RGB(64, 72, 80);
    bool m_bTitle = false;
    bool m_bCustomColour = false;
};
