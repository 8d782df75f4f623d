/*
 * Runs the small dialog from which language files are added or removed. OnInitDialog places the
 * controls and gives both buttons skins that MakeButtonSkin builds from bitmap resources. Each
 * button then does its work and normally closes the dialog itself, so the dialog's result is what
 * the opener goes by: IDOK means the language table may have changed and has to be read again. An
 * import goes through the active CLangHelper, a removal through CDelLangDlg.
 */
#include "app/CMultiDlg.h"

#include "app/CDelLangDlg.h"
#include "app/CLangHelper.h"
#include "app/CWarnDlg.h"
#include "app/UiLogFont.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/widgetkit/ResourceImages.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(CMultiDlg, ovFramedDlg)
    ON_BN_CLICKED(4089, &CMultiDlg::OnBtnImport)
    ON_BN_CLICKED(4090, &CMultiDlg::OnBtnRemove)
END_MESSAGE_MAP()

CMultiDlg::CMultiDlg(CWnd*) : ovFramedDlg(1014, dlgframe::Variant::FramedWithoutFooter) {}

void CMultiDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4088, m_stDescription);
    DDX_Control(dx, 4089, m_btnImport);
    DDX_Control(dx, 4090, m_btnRemove);
}

// A null source gives a plain white bitmap. The result is detached at the end because its
// destructor would otherwise delete the handle being returned.
HBITMAP CMultiDlg::MakeButtonSkin(HBITMAP source, int width, int height) {
    CDC dst;
    dst.CreateCompatibleDC(nullptr);
    CBitmap result;
    result.CreateCompatibleBitmap(&dst, width, height);
    CBitmap* oldDst = dst.SelectObject(&result);
    dst.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    if (source) {
        CBitmap src;
        src.Attach(source);
        CDC srcDC;
        srcDC.CreateCompatibleDC(&dst);
        CBitmap* oldSrc = srcDC.SelectObject(&src);
        const CSize s = src.GetBitmapDimension();
        // A source narrower than four pixels gets smaller edges, so that left and right never
        // overlap: 3 wide gives 1, 1 wide gives 0. With an edge of 2 and a target 212 wide, the
        // middle part fills 208 columns.
        const int edge = std::min(2, s.cx / 2);
        dst.StretchBlt(0, 0, edge, height, &srcDC, 0, 0, edge, s.cy, SRCCOPY);
        dst.StretchBlt(width - edge, 0, edge, height, &srcDC, s.cx - edge, 0, edge, s.cy, SRCCOPY);
        dst.StretchBlt(edge, 0, width - 2 * edge, height, &srcDC, edge, 0, s.cx - 2 * edge, s.cy, SRCCOPY);
        srcDC.SelectObject(oldSrc);
        // src only borrows the caller's handle; without Detach its destructor would delete that
        // bitmap.
        src.Detach();
    }
    dst.SelectObject(oldDst);
    return result.Detach();
}

BOOL CMultiDlg::OnInitDialog() {
    InitFramedDialog();
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(CLangHelper::Text(7112));
    m_stDescription.MoveWindow(20, 76, 320, 40, TRUE);
    m_stDescription.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stDescription.SetWindowText(CLangHelper::Text(7113));

    CxSkinButtonII* buttons[] = {&m_btnImport, &m_btnRemove};
    for (CxSkinButtonII* b : buttons) b->SetTransparentBG(RGB(255, 255, 255));
    for (CxSkinButtonII* b : buttons) {
        HBITMAP skins[3];
        const UINT ids[3] = {3039, 3040, 3041};
        for (int i = 0; i < 3; ++i) {
            HBITMAP png = LoadPngBitmap(ids[i], L"PNG");
            skins[i] = MakeButtonSkin(png, 212, 27);
            // MakeButtonSkin leaves its source to the caller, so the loaded bitmap is released
            // here once the skin is made.
            DeleteObject(png);
        }
        b->SetSkinByHBITMAP(skins[0], skins[1], skins[2], nullptr, nullptr, nullptr, 0, 0, 0);
        for (HBITMAP skin : skins) DeleteObject(skin);
    }
    m_btnImport.MoveWindow(CRect(74, 126, 286, 153), TRUE);
    m_btnRemove.MoveWindow(CRect(74, 163, 286, 190), TRUE);
    for (CxSkinButtonII* b : buttons) b->SetTextColor(RGB(60, 60, 60));
    for (CxSkinButtonII* b : buttons) b->SetTextFont(-13, 0, 0, L"Century Gothic");
    m_btnImport.SetWindowText(CLangHelper::Text(7036));
    m_btnRemove.SetWindowText(CLangHelper::Text(7037));
    UpdateData(FALSE);
    return TRUE;
}

void CMultiDlg::OnBtnImport() {
    const std::wstring filter = CLangHelper::Text(7040);
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str(), nullptr, 0, TRUE);
    // Cancelling the file picker keeps this dialog open; after a pick it closes with IDOK,
    // whatever became of the import.
    if (dlg.DoModal() != IDOK) return;
    const std::wstring name = dlg.GetFileName().str();
    const std::wstring path = dlg.GetPathName().str();
    CLangHelper* lang = CLangHelper::Active();
    if (!name.empty() && lang) {
        // Encodings 1 and 2 have an import of their own; for any other result the file is only
        // named in a warning.
        switch (CLangHelper::GetFileEncoding(path)) {
        case 1: lang->ImportUnicode(path); break;
        case 2: lang->ImportUtf8(path); break;
        default: {
            CWarnDlg warn(nullptr, 0);
            warn.SetTitle(CLangHelper::Text(7108));
            warn.SetMessage(lang->FormatString(7194, name));
            warn.DoModal();
        }
        }
    }
    CDialog::OnOK();
}

void CMultiDlg::OnBtnRemove() {
    CDelLangDlg removal(nullptr);
    const INT_PTR result = removal.DoModal();
    // Any other result, such as the -1 of a dialog that could not be created, leaves this one
    // open.
    if (result == IDOK) CDialog::OnOK();
    else if (result == IDCANCEL) CDialog::OnCancel();
}
