#pragma once
// The skinned frame every general dialog shares: the background of PNG pieces, the fixed window
// size, the dialog font and the skinned push buttons.
#include "platform/mfc/CWnd.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "platform/widgetkit/CxSkinButtonII.h"

#include <memory>

namespace dlgframe {

inline constexpr UINT kLogo = 3001;
inline constexpr UINT kTitleBand = 3002;
inline constexpr UINT kBody = 3042;
inline constexpr UINT kFooter = 3044;
inline constexpr UINT kWarnIcon = 3026;
inline constexpr UINT kErrorIcon = 3027;
inline constexpr UINT kSuccessIcon = 3028;
inline constexpr UINT kProgramIcon = 3043;
inline constexpr int kTitleHeight = 50;
inline constexpr int kFooterHeight = 53;

// The pieces a dialog has; a null piece leaves its step out.
struct Pieces {
    const CGdiPlusBitmapResource* title = nullptr;
    const CGdiPlusBitmapResource* logo = nullptr;
    const CGdiPlusBitmapResource* body = nullptr;
    const CGdiPlusBitmapResource* footer = nullptr;
    const CGdiPlusBitmapResource* icon = nullptr;
};

inline constexpr UINT kButtonSkin = 3029;      // 91 x 28: OK, Cancel and the like
inline constexpr UINT kWideButtonSkin = 3034;  // 117 x 28: "Apply & Save"

// FramedWithoutTitle: the body from the top down to the footer. The icon is drawn at its own size.
enum class Variant { Framed, FramedWithIcon, FramedWithProgramIcon, FramedWithoutFooter, FramedWithoutTitle, WholeBackground };

// The pieces a dialog owns: null from construction, made and loaded by OnInitDialog, deleted
// with the dialog.
struct OwnedPieces {
    OwnedPieces() = default;
    ~OwnedPieces();
    OwnedPieces(const OwnedPieces&) = delete;
    OwnedPieces& operator=(const OwnedPieces&) = delete;

    // Logo, title band and body; the footer when asked; the icon when iconId is not 0.
    void Load(bool footer, UINT iconId);
    // What PaintBackground draws; the icon only when withIcon.
    Pieces View(bool withIcon = true) const { return {m_pBmpTitle, m_pBmpLogo, m_pBmpBody, m_pBmpFooter, withIcon ? m_pBmpIcon : nullptr}; }

    CGdiPlusBitmapResource* m_pBmpBody = nullptr;
    CGdiPlusBitmapResource* m_pBmpFooter = nullptr;
    CGdiPlusBitmapResource* m_pBmpLogo = nullptr;
    CGdiPlusBitmapResource* m_pBmpTitle = nullptr;
    CGdiPlusBitmapResource* m_pBmpIcon = nullptr;
};

// A new piece object loaded from the program's PNG resource (kept even when the load fails).
CGdiPlusBitmapResource* NewPiece(UINT id);
// Paints the dialog's whole client area in one copy onto the erase DC. Returns TRUE.
BOOL PaintBackground(CDC* eraseDC, CWnd* dlg, const Pieces& pieces, Variant variant);
// The WM_SIZE rule: makes the outer window Wd x Hd unless the client area already measures that.
void KeepWindowSize(CWnd* dlg, int width, int height);
// Replaces the dialog font by one with the given height, width and face (weight and the rest
// from the window's current font); font is the dialog's owned font pointer.
void SetDlgFont(CWnd* dlg, CFont*& font, LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
// The push button look: white background transparent, the five images from firstSkin on (normal,
// pressed, hover, disabled, focused), white caption.
void SkinButton(CxSkinButtonII& button, const CRect& rect, std::wstring_view caption, UINT firstSkin = kButtonSkin);
// The template's layout at the screen DPI for a dialog that keeps its template size: its client
// area and its controls grow by dpi / 96 (the templates' dialog units are those of 96 DPI).
void ScaleTemplateToDpi(CWnd* dlg, int dpi);
// The pre-translation of the dialogs with the Tab repaint: a Tab key press repaints the whole
// dialog (the focus still moves).
void RepaintOnTab(CWnd* dlg, const UIMSG* msg);

} // namespace dlgframe
