#pragma once
// The About dialog's link line: the text between the first and the last double quote (all of it
// without quotes) is drawn as an underlined link, the rest plain. A click anywhere on the control
// opens the utility's download page; the colours then stay the visited colour.
#include "platform/gdi/CBitmap.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CStatic.h"

#include <string>

class ovFwInfo : public CStatic {
public:
    struct Parts {
        std::wstring before, link, after;
    };
    static constexpr COLORREF kNormal = RGB(17, 34, 204);
    static constexpr COLORREF kVisited = RGB(182, 67, 204);
    static constexpr COLORREF kPlain = RGB(60, 60, 60);

    ovFwInfo();
    ~ovFwInfo() override;

    void SetLinkText(std::wstring_view text);
    void SetHyperLink(std::wstring_view address) { m_strUrl = CString(address); }
    // The steps of the dialogs' SetDlgFont on this control; the copy stays underlined.
    void SetLinkFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    void SetWindowText(std::wstring_view text) override { SetLinkText(text); }
    CString GetWindowText() const override { return m_strText; }

    static Parts SplitLinkText(std::wstring_view text);
    const CRect& LinkRect() const { return m_rcLink; }
    BOOL IsHover() const { return m_bHover; }
    COLORREF NormalColour() const { return m_crNormal; }
    COLORREF HoverColour() const { return m_crHover; }

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(UIMSG* msg) override { return CStatic::PreTranslateMessage(msg); }
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnMouseMove(UINT flags, CPoint point);
    void OnClicked();
    DECLARE_MESSAGE_MAP()

private:
    void SetLinkCursor();

    COLORREF m_crNormal = kNormal;
    COLORREF m_crHover;
    HCURSOR m_hHandCursor = kNoCursor;
    CString m_strUrl;
    CString m_strText;
    CFont m_fontLink;
    BOOL m_bHover = FALSE;
    CRect m_rcLink;
    CFont* m_pFont = nullptr;
    CBitmap m_bmpBack;

    static constexpr HCURSOR kNoCursor = -1;
};
