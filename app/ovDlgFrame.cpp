/*
 * Paints and sizes the skinned dialogs. A dialog loads its PNG pieces into OwnedPieces, hands
 * their View to PaintBackground when its background is erased, and calls KeepWindowSize from its
 * size handler. Painting uses two off-screen DCs in turn: a piece is drawn at its own size into
 * one, stretched into the other and copied back. The finished picture reaches the erase DC when
 * the buffer is destroyed.
 */
#include "app/ovDlgFrame.h"

#include "app/UiLogFont.h"
#include "app/ovMemDC.h"
#include "platform/widgetkit/ResourceImages.h"

#include <vector>

namespace dlgframe {

// The caller owns the returned object and must delete it.
CGdiPlusBitmapResource* NewPiece(UINT id) {
    auto* piece = new CGdiPlusBitmapResource;
    piece->Load(id, L"PNG", nullptr);
    return piece;
}

OwnedPieces::~OwnedPieces() {
    // The array holds the members' addresses so that each can be reset; deleting a piece that was
    // never loaded is a no-op on null.
    for (CGdiPlusBitmapResource** piece : {&m_pBmpBody, &m_pBmpFooter, &m_pBmpLogo, &m_pBmpTitle, &m_pBmpIcon}) {
        delete *piece;
        *piece = nullptr;
    }
}

// Call once per object: the pointers are assigned without deleting what they held.
void OwnedPieces::Load(bool footer, UINT iconId) {
    m_pBmpLogo = NewPiece(kLogo);
    m_pBmpTitle = NewPiece(kTitleBand);
    m_pBmpBody = NewPiece(kBody);
    if (footer) m_pBmpFooter = NewPiece(kFooter);
    if (iconId) m_pBmpIcon = NewPiece(iconId);
}

namespace {

int W(const CGdiPlusBitmapResource* p) { return p->GetWidth(); }
int H(const CGdiPlusBitmapResource* p) { return p->GetHeight(); }

// The band of the body from top, band rows high: the body's own rows, only its bottom rows when
// it is taller than the band.
void BodyBand(ovMemDC& mem, CDC& scratch, const CGdiPlusBitmapResource* body, int width, int top, int band) {
    mem.DrawImage(body->Image(), 0, 0);
    // With a body 250 rows high and a band of 197, the source starts at row 53, so rows 53 to 249
    // are used and keep their height; a body of 150 rows is stretched to 197.
    if (H(body) <= band) scratch.StretchBlt(0, top, width, band, &mem, 0, 0, W(body), H(body), SRCCOPY);
    else scratch.StretchBlt(0, top, width, band, &mem, 0, H(body) - band, W(body), band, SRCCOPY);
}

} // namespace

BOOL PaintBackground(CDC* eraseDC, CWnd* dlg, const Pieces& p, Variant variant) {
    CRect rc;
    dlg->GetClientRect(&rc);
    const int width = rc.Width(), height = rc.Height();
    ovMemDC mem(eraseDC, &rc);
    CDC scratch;
    scratch.CreateCompatibleDC(&mem);
    CBitmap scratchBitmap;
    scratchBitmap.CreateCompatibleBitmap(&mem, width, height);
    CBitmap* old = scratch.SelectObject(&scratchBitmap);

    if (variant == Variant::WholeBackground) {
        if (p.body) {
            mem.DrawImage(p.body->Image(), 0, 0);
            scratch.StretchBlt(0, 0, width, height, &mem, 0, 0, W(p.body), H(p.body), SRCCOPY);
            mem.BitBlt(0, 0, width, height, &scratch, 0, 0, SRCCOPY);
        }
    } else if (variant == Variant::FramedWithoutFooter) {
        if (p.body) {
            BodyBand(mem, scratch, p.body, width, kTitleHeight, height - kTitleHeight);
            mem.BitBlt(0, kTitleHeight, width, height - kTitleHeight, &scratch, 0, kTitleHeight, SRCCOPY);
        }
    } else if (p.body && p.footer) {
        // A Framed client area 300 high has its body from 50 to 247, which is 197 rows, and its
        // footer from 247 to 300.
        const int top = variant == Variant::FramedWithoutTitle ? 0 : kTitleHeight;
        BodyBand(mem, scratch, p.body, width, top, height - top - kFooterHeight);
        mem.DrawImage(p.footer->Image(), 0, height - kFooterHeight);
        scratch.StretchBlt(0, height - kFooterHeight, width, kFooterHeight, &mem, 0, height - kFooterHeight, W(p.footer),
                           H(p.footer), SRCCOPY);
        mem.BitBlt(0, top, width, height - top, &scratch, 0, top, SRCCOPY);
    }
    // Comes after the body, which was drawn into mem from row 0 and would cover the band. The
    // presence of the piece decides, not the variant.
    if (p.title) {
        mem.DrawImage(p.title->Image(), 0, 0);
        scratch.StretchBlt(0, 0, width, kTitleHeight, &mem, 0, 0, W(p.title), H(p.title), SRCCOPY);
        mem.BitBlt(0, 0, width, kTitleHeight, &scratch, 0, 0, SRCCOPY);
    }
    if (p.logo) mem.DrawImage(p.logo->Image(), 25, 16);
    if (variant == Variant::FramedWithProgramIcon) DrawIconResource(&mem, 25, 71, 64, 64, kProgramIcon);
    if (variant == Variant::FramedWithIcon && p.icon) {
        // Pure white in the icon shows the body band that the scratch DC holds there.
        const int w = W(p.icon), h = H(p.icon);
        mem.DrawImage(p.icon->Image(), 36, 66);
        scratch.TransparentBlt(36, 66, w, h, &mem, 36, 66, w, h, RGB(255, 255, 255));
        mem.BitBlt(36, 66, w, h, &scratch, 36, 66, SRCCOPY);
    }
    // scratchBitmap is destroyed before scratch, so it must be deselected first; mem then copies
    // itself to eraseDC on return.
    scratch.SelectObject(old);
    return TRUE;
}

void KeepWindowSize(CWnd* dlg, int width, int height) {
    CRect rc;
    dlg->GetClientRect(&rc);
    // MoveWindow can bring another WM_SIZE back here; this return ends the cycle.
    if (rc.Width() == width && rc.Height() == height) return;
    dlg->ClientToScreen(&rc);
    rc.right = rc.left + width;
    rc.bottom = rc.top + height;
    dlg->MoveWindow(rc, TRUE);
}

void SetDlgFont(CWnd* dlg, CFont*& font, LONG height, LONG width, BYTE, const wchar_t* face) {
    // The description is read before the previous font goes: it may be the window's current one.
    LOGFONTW lf;
    if (CFont* current = reinterpret_cast<CFont*>(dlg->SendMessage(WM_GETFONT, 0, 0))) current->GetLogFont(&lf);
    lf.lfHeight = height;
    lf.lfWidth = width;
    CFont::SetFaceName(lf, face ? face : L"");
    auto* next = new CFont;
    next->CreateFontIndirect(&lf);
    // The window gets the new font before the old one is deleted, so it is not left holding a
    // deleted font.
    dlg->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(next), TRUE);
    delete font;
    font = next;
}

void ScaleTemplateToDpi(CWnd* dlg, int dpi) {
    if (dpi <= 0 || dpi == 96) return;
    // Integer division truncates: at 120 dpi, 13 becomes 16.
    auto scale = [dpi](int v) { return v * dpi / 96; };
    for (CWnd* ctl : std::vector<CWnd*>(dlg->Children())) {
        CRect r;
        ctl->GetWindowRect(&r);
        dlg->ScreenToClient(&r);
        ctl->MoveWindow(scale(r.left), scale(r.top), scale(r.Width()), scale(r.Height()), TRUE);
    }
    CRect outer, client;
    dlg->GetWindowRect(&outer);
    dlg->GetClientRect(&client);
    // Only the client part grows and the frame keeps its thickness: at 144 dpi an outer width of
    // 306 around a client width of 300 becomes 306 + 450 - 300 = 456.
    dlg->MoveWindow(outer.left, outer.top, outer.Width() + scale(client.Width()) - client.Width(),
                    outer.Height() + scale(client.Height()) - client.Height(), TRUE);
}

void RepaintOnTab(CWnd* dlg, const UIMSG* msg) {
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) dlg->Invalidate(TRUE);
}

void SkinButton(CxSkinButtonII& button, const CRect& rect, std::wstring_view caption, UINT firstSkin) {
    button.SetTransparentBG(RGB(255, 255, 255));
    // Five consecutive ids: 3029 to 3033 for the default skin.
    button.SetSkinByPNG(nullptr, firstSkin, firstSkin + 1, firstSkin + 2, firstSkin + 3, firstSkin + 4, 0, 0, 0, 0);
    button.MoveWindow(rect, TRUE);
    button.SetTextColor(RGB(255, 255, 255));
    button.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    button.SetWindowText(caption);
}

} // namespace dlgframe
