/*
 * Draws a static control as one line of text with a clickable link in it. SplitLinkText cuts the
 * text into three parts, and OnPaint lays them side by side and records the link's rectangle. The
 * cursor and hover handlers test the mouse against that rectangle, which is empty until the first
 * paint. The background is a picture of the parent, taken once at the first erase that finds a
 * parent.
 */
#include "app/ovFwInfo.h"

#include "core/base/ovSiteConfig.h"
#include "platform/mfc/CPaintDC.h"
#include "platform/win32/PageOpener.h"

BEGIN_MESSAGE_MAP(ovFwInfo, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETCURSOR()
    ON_WM_MOUSEMOVE()
    ON_CONTROL_REFLECT(STN_CLICKED, &ovFwInfo::OnClicked)
END_MESSAGE_MAP()

ovFwInfo::ovFwInfo() : m_crHover(GetSysColor(COLOR_HIGHLIGHT)) {}

ovFwInfo::~ovFwInfo() {
    delete m_pFont;
    m_pFont = nullptr;
}

void ovFwInfo::SetLinkText(std::wstring_view text) {
    m_strText = CString(text);
    Invalidate(TRUE);
}

void ovFwInfo::SetLinkFont(LONG height, LONG width, BYTE, const wchar_t* face) {
    // The description is read before the previous font goes: it may be the control's current one.
    LOGFONTW lf;
    if (CFont* current = reinterpret_cast<CFont*>(SendMessage(WM_GETFONT, 0, 0))) current->GetLogFont(&lf);
    lf.lfHeight = height;
    lf.lfWidth = width;
    CFont::SetFaceName(lf, face ? face : L"");
    auto* next = new CFont;
    next->CreateFontIndirect(&lf);
    // Set before the old font is deleted, so the control is not left holding a deleted one.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(next), TRUE);
    delete m_pFont;
    m_pFont = next;
}

// The text Get "the tool" now splits into Get, the tool and now; the spaces outside the quotes
// stay in the plain parts. With more than two quotes the inner ones remain in the link. A single
// quote gives an empty link: a"b becomes a, nothing, b.
ovFwInfo::Parts ovFwInfo::SplitLinkText(std::wstring_view text) {
    const size_t first = text.find(L'"');
    if (first == std::wstring_view::npos) return {L"", std::wstring(text), L""};
    const size_t last = text.rfind(L'"');
    Parts parts{std::wstring(text.substr(0, first)), L"", std::wstring(text.substr(last + 1))};
    if (last > first) parts.link = std::wstring(text.substr(first + 1, last - first - 1));
    return parts;
}

void ovFwInfo::PreSubclassWindow() {
    // Without SS_NOTIFY a static control sends no STN_CLICKED, and OnClicked would not run.
    ModifyStyle(0, SS_NOTIFY);
    LOGFONTW lf;
    if (CFont* current = GetFont()) current->GetLogFont(&lf);
    lf.lfUnderline = 1;
    m_fontLink.CreateFontIndirect(&lf);
    SetFont(&m_fontLink, FALSE);
    SetLinkCursor();
    CStatic::PreSubclassWindow();
}

void ovFwInfo::OnPaint() {
    CPaintDC dc(this);
    if (!dc.Painter()) return;
    dc.Painter()->save();
    dc.SetBkMode(TRANSPARENT);
    CRect r;
    GetWindowRect(&r);
    ScreenToClient(&r);
    LOGFONTW lf;
    if (CFont* current = GetFont()) current->GetLogFont(&lf);
    CFont plain, link;
    // Two copies that differ only in the underline, whatever the control's own font has.
    lf.lfUnderline = 0;
    plain.CreateFontIndirect(&lf);
    lf.lfUnderline = 1;
    link.CreateFontIndirect(&lf);

    const Parts parts = SplitLinkText(m_strText.str());
    CFont* old = dc.SelectObject(&plain);
    const int wa = dc.GetTextExtent(parts.before).cx;
    dc.SetTextColor(kPlain);
    CRect before(0, r.top, wa, r.bottom);
    dc.DrawText(parts.before, &before, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOCLIP);

    dc.SelectObject(&link);
    const int wl = dc.GetTextExtent(parts.link).cx;
    dc.SetTextColor(m_bHover ? m_crHover : m_crNormal);
    // Widths of 40, 60 and 30 put the link at 40 to 100 and the text after it at 100 to 130.
    m_rcLink = CRect(wa, r.top, wa + wl, r.bottom);
    CRect linkRect = m_rcLink;
    dc.DrawText(parts.link, &linkRect, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOCLIP);

    dc.SelectObject(&plain);
    const int wp = dc.GetTextExtent(parts.after).cx;
    dc.SetTextColor(kPlain);
    CRect after(wa + wl, r.top, wa + wl + wp, r.bottom);
    dc.DrawText(parts.after, &after, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP);

    dc.SelectObject(old);
    dc.Painter()->restore();
}

BOOL ovFwInfo::OnEraseBkgnd(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    if (!m_bmpBack.GetSafeHandle()) {
        // The parent's pixels behind the control, kept for every later erase.
        CWnd* parent = GetParent();
        if (!parent) return TRUE;
        CRect inParent = rc;
        ClientToScreen(&inParent);
        parent->ScreenToClient(&inParent);
        CDC* parentDC = parent->GetDC();
        // Nothing renews this bitmap later, so the control should have its final place and size
        // before the first erase.
        m_bmpBack.CreateCompatibleBitmap(parentDC, rc.Width(), rc.Height());
        CDC mem;
        mem.CreateCompatibleDC(parentDC);
        CBitmap* old = mem.SelectObject(&m_bmpBack);
        mem.BitBlt(0, 0, rc.Width(), rc.Height(), parentDC, inParent.left, inParent.top, SRCCOPY);
        // A bitmap can be selected into only one DC at a time, so it is released for the later
        // erases.
        mem.SelectObject(old);
        parent->ReleaseDC(parentDC);
        return TRUE;
    }
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_bmpBack);
    dc->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    return TRUE;
}

BOOL ovFwInfo::OnSetCursor(CWnd*, UINT, UINT) {
    SetLinkCursor();
    // TRUE stops further handling, which could set another cursor.
    return TRUE;
}

void ovFwInfo::SetLinkCursor() {
    if (m_hHandCursor == kNoCursor) m_hHandCursor = LoadCursor(nullptr, IDC_HAND);
    // Asks for the position itself, since PreSubclassWindow also calls this, without a mouse
    // message.
    CPoint pt;
    GetCursorPos(&pt);
    ScreenToClient(&pt);
    const bool overLink = !m_rcLink.IsRectEmpty() && m_rcLink.PtInRect(pt);
    SetCursor(overLink ? m_hHandCursor : LoadCursor(nullptr, IDC_ARROW));
}

void ovFwInfo::OnMouseMove(UINT, CPoint point) {
    CRect test = m_rcLink;
    if (test.IsRectEmpty()) GetClientRect(&test);
    if (test.PtInRect(point)) {
        m_bHover = TRUE;
        // Capture keeps the move messages coming once the mouse has left the control, so that the
        // other branch can end the hover.
        SetCapture();
    } else {
        m_bHover = FALSE;
        ReleaseCapture();
    }
    Default();
}

void ovFwInfo::OnClicked() {
    // Both colours change, so hovering no longer alters the link.
    m_crNormal = m_crHover = kVisited;
    Invalidate(TRUE);
    // The page of the site configuration; m_strUrl is not what a click opens.
    shell::OpenPage(ovSiteConfig::Get().DownloadPage());
}
