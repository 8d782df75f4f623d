#pragma once
// A dialog in the skinned frame: the background pieces its variant paints, the dialog font and
// the fixed window size. The general dialogs derive from it and add their controls.
#include "app/ovDlgFrame.h"
#include "platform/mfc/CDialog.h"

class ovFramedDlg : public CDialog {
public:
    ~ovFramedDlg() override;

protected:
    // iconId: the icon piece of the framed variant with icon, else 0.
    ovFramedDlg(UINT templateId, dlgframe::Variant variant, UINT iconId = 0);

    // The start of OnInitDialog: the dialog's own, its controls' data, the pieces.
    void InitFramedDialog();
    // Creates and loads the pieces the variant paints: logo, title band, body and, unless the
    // variant has none, the footer; the icon when there is one.
    void LoadPieces();
    // The dialog font from the given height, width and face (UiLogFont's values).
    void SetDlgFont(LONG height, LONG width, BYTE pitchAndFamily, const wchar_t* face);
    // The outer window size the WM_SIZE rule keeps; empty for none.
    virtual CSize WindowSize() const { return {}; }

    void OnSize(UINT type, int cx, int cy);
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

protected:
    CFont* m_pFont = nullptr;
    dlgframe::OwnedPieces m_pieces;

private:
    dlgframe::Variant m_variant;
    UINT m_nIconId;
};
