#pragma once
// A push button painted from five images: normal, pressed, hover, disabled and focused. Pixels
// of the transparent colour let the dialog's background through; the caption is drawn centred.
#include "platform/mfc/CButton.h"

#include <QImage>
#include <array>

class CxSkinButtonII : public CButton {
public:
    enum Face { Normal, Pressed, Hover, Disabled, Focused, FaceCount };

    QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item) override;
    void SetTransparentBG(COLORREF colour);
    // Image ids of the program's PNG resources (0: none); the sixth id and the three values are
    // accepted and not used.
    BOOL SetSkinByPNG(void* module, UINT normal, UINT pressed, UINT hover, UINT disabled, UINT focused, UINT extra,
                      short a = 0, short b = 0, short c = 0);
    // The same with bitmaps; the button keeps copies, the handles stay the caller's.
    BOOL SetSkinByHBITMAP(HBITMAP normal, HBITMAP pressed, HBITMAP hover, HBITMAP disabled, HBITMAP focused,
                          HBITMAP extra, short a = 0, short b = 0, short c = 0);
    COLORREF SetTextColor(COLORREF colour);
    void SetTextFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    void SetToolTipText(std::wstring_view text);
    CString GetToolTipText() const { return m_strToolTip; }
    // The face the button shows now.
    Face CurrentFace() const;

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void ApplyTransparency();

    std::array<QImage, FaceCount> m_faces;
    std::array<QImage, FaceCount> m_source;
    COLORREF m_transparent = RGB(255, 255, 255);
    bool m_bTransparent = false;
    COLORREF m_textColour = RGB(0, 0, 0);
    CFont m_font;
    CString m_strToolTip;
};
