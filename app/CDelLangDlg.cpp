/*
 * Lists the loaded languages that still have a file on disk and deletes the files of those ticked.
 * OnInitDialog builds the columns and images before FillRows adds the rows, which store each
 * language's position in their item data. OnOK goes back from a ticked row through that position
 * to the language and its file path. CDelLangCtrl changes the ticks in between, as the image of
 * column 0.
 */
#include "app/CDelLangDlg.h"

#include "app/CLangHelper.h"
#include "app/UiLogFont.h"
#include "core/runtime/SharedUtils.h"
#include "platform/widgetkit/ResourceImages.h"
#include "platform/win32/TextCodec.h"

#include <unistd.h>

namespace {

constexpr int kRowHeight = 34;
constexpr size_t kCellText = 259;

struct Column {
    UINT titleId;
    int width;
    DWORD mask;
};
constexpr Column kColumns[] = {{0, 30, 0x1}, {7183, 250, 0x2}};

// The installed file of a language; empty when its name can't name a file or the file is gone.
std::wstring InstalledFile(const CStringList* lang) {
    // Element 0 is the name that the file path is built from, so a language without elements has
    // no file.
    if (!lang || lang->GetCount() < 1) return {};
    std::wstring path = CLangHelper::LanguageFilePath(lang->ElementAt(0).str());
    return !path.empty() && IsFileExist(path) ? path : std::wstring();
}

} // namespace

CDelLangDlg::CDelLangDlg(CWnd*) : ovFramedDlg(1015, dlgframe::Variant::Framed) {}

void CDelLangDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, 4098, m_stDescription);
    DDX_Control(dx, 4099, m_listCtrl);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CDelLangDlg::OnInitDialog() {
    InitFramedDialog();
    SetDlgFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName);
    SetWindowText(CLangHelper::Text(7112));
    m_stDescription.SetTextFont(UiLogFont.lfHeight, UiLogFont.lfWidth, UiLogFont.lfPitchAndFamily, UiLogFont.lfFaceName, 0);
    m_stDescription.SetWindowText(CLangHelper::Text(7182));
    m_stDescription.MoveWindow(25, 61, 300, 30, TRUE);
    InitListColumns();
    m_listCtrl.MoveWindow(CRect(25, 103, 325, 368), TRUE);

    CRect rc;
    GetClientRect(&rc);
    // The buttons take 90 + 30 + 90 = 210. A client width of 360 gives x0 = 75, so they span 75 to
    // 165 and 195 to 285.
    const int w = rc.Width(), h = rc.Height(), x0 = (w - 210) / 2;
    // The buttons keep the template's texts.
    dlgframe::SkinButton(m_btnOK, CRect(x0, h - 40, x0 + 90, h - 13), m_btnOK.GetWindowText().str());
    dlgframe::SkinButton(m_btnCancel, CRect(x0 + 120, h - 40, x0 + 210, h - 13), m_btnCancel.GetWindowText().str());
    FillRows();
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDelLangDlg::InitListColumns() {
    m_listCtrl.SetExtendedStyle(m_listCtrl.GetExtendedStyle());
    // Rows and columns are cleared first, so calling this again doesn't add the columns twice.
    m_listCtrl.DeleteAllItems();
    m_listCtrl.DeleteAllColumns();
    m_listCtrl.SetItemHeight(kRowHeight);
    // The images must be in the list before SetHeaderImage below refers to image 0.
    InitImageLists();
    m_listCtrl.SetFont(m_pFont, TRUE);
    for (int i = 0; i < 2; ++i) {
        const Column& c = kColumns[i];
        m_listCtrl.InsertColumn(i, CLangHelper::Text(c.titleId), LVCFMT_LEFT, c.width);
        if (i == 0) m_listCtrl.SetHeaderImage(0, 0);
        m_listCtrl.FixedHdWidth(i, c.width, c.mask);
    }
    m_listCtrl.SetGridLines(FALSE);
    return 1;
}

BOOL CDelLangDlg::InitImageLists() {
    m_imgCheck.DeleteImageList();
    m_imgCheck.Create(13, 13, ILC_COLORDDB | ILC_MASK, 0, 5);
    // The order of the ids decides the image indexes: the first is 0, the unticked box, and the
    // second is 1, the ticked one. CDelLangCtrl and OnOK rely on both numbers.
    for (UINT id : {3022u, 3023u, 3024u, 3122u, 3123u}) AddPngImage(m_imgCheck, id, RGB(255, 255, 255));
    m_listCtrl.SetHeaderImageList(&m_imgCheck);
    return 1;
}

void CDelLangDlg::FillRows() {
    CLangHelper* lang = CLangHelper::Active();
    if (!lang) return;
    for (POSITION pos = lang->GetHeadPosition(); pos;) {
        // GetNext moves pos on to the following language, so the position of the one returned has
        // to be saved beforehand.
        const POSITION here = pos;
        const CStringList* texts = lang->GetNext(pos);
        if (InstalledFile(texts).empty()) continue;
        LVITEMW item;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // The item count as index appends the row.
        item.iItem = m_listCtrl.GetItemCount();
        item.pszText = L"";
        item.iImage = 0;
        // The position stays with the row when the list is sorted; a row number would not.
        item.lParam = reinterpret_cast<LPARAM>(here);
        const int row = m_listCtrl.InsertItem(&item);
        // A language that has just its name gets an empty cell.
        m_listCtrl.SetItemText(row, 1, texts->GetCount() > 1 ? texts->ElementAt(1).str().substr(0, kCellText) : L"");
    }
}

void CDelLangDlg::OnOK() {
    UpdateData(TRUE);
    CLangHelper* lang = CLangHelper::Active();
    // Without an active helper the positions can't be resolved, so nothing is deleted and the
    // dialog just closes.
    for (int row = 0; lang && row < m_listCtrl.GetItemCount(); ++row) {
        if (m_listCtrl.GetItemImage(row, 0) != 1) continue;
        // The path is worked out again at this point: a language no longer loaded gives null and a
        // file gone since the list was filled gives an empty path, and both are skipped.
        const std::wstring path = InstalledFile(lang->GetAt(reinterpret_cast<POSITION>(m_listCtrl.GetItemData(row))));
        // A file that can't be deleted stays, without a message.
        if (!path.empty()) ::unlink(text::ToUtf8(path).c_str());
    }
    CDialog::OnOK();
}
