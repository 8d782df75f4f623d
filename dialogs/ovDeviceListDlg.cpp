/*
 * Sets up the list of an operation dialog and turns its devices into rows. InitListColumns clears
 * the control, has InitImageLists attach the pictures and creates the columns; FillDeviceList then
 * appends the rows. The list supplies the column kinds, the dialog the widths, and the devcol
 * functions the image or text of a cell. Columns come before rows, since cells are set by column
 * index.
 */
#include "dialogs/ovDeviceListDlg.h"

#include "app/CLangHelper.h"
#include "platform/widgetkit/ResourceImages.h"

namespace {
// By type image index: the plain images, then the ones with the newer-firmware badge.
constexpr UINT kTypeImages[] = {3003, 3004, 3007, 3010, 3013, 3016, 3019, 3006, 3009, 3012, 3015, 3018, 3021};
constexpr UINT kHeaderImages[] = {3022, 3023, 3024, 3122, 3123};
constexpr int kRowHeight = 34;
}

// The list and the widths are referred to, not copied, so both must outlive the dialog.
ovDeviceListDlg::ovDeviceListDlg(UINT templateId, CWnd* parent, Background background, bool tabRepaints,
                                 ovDlgListCtrl& list, std::span<const int> widths)
    : ovOperationDlg(templateId, parent, background, tabRepaints), m_rList(list), m_widths(widths) {}

void ovDeviceListDlg::InitImageLists() {
    m_imgType.Create(26, 20, ILC_MASK | ILC_COLORDDB, 0, 13);
    // A picture's place in kTypeImages becomes its image index, for example 3006 has index 7, so
    // reordering the array changes what the rows show.
    for (UINT id : kTypeImages) AddPngImage(m_imgType, id, RGB(255, 255, 255));
    m_imgHeader.Create(13, 13, ILC_MASK | ILC_COLORDDB, 0, 5);
    for (UINT id : kHeaderImages) AddPngImage(m_imgHeader, id, RGB(255, 255, 255));
    m_rList.SetImageList(&m_imgType, LVSIL_SMALL);
    m_rList.SetHeaderImageList(&m_imgHeader);
}

BOOL ovDeviceListDlg::InitListColumns() {
    m_rList.SetExtendedStyle(m_rList.GetExtendedStyle());
    m_rList.DeleteAllItems();
    m_rList.DeleteAllColumns();
    m_rList.SetItemHeight(kRowHeight);
    InitImageLists();
    m_rList.SetFont(m_pFont, TRUE);
    const std::span<const DevColumn> columns = m_rList.Columns();
    // The shorter span decides: six columns with five widths give five columns.
    for (size_t i = 0; i < columns.size() && i < m_widths.size(); ++i) {
        const int position = static_cast<int>(i);
        m_rList.InsertColumn(position, CLangHelper::Text(devcol::Title(columns[i])), LVCFMT_LEFT, m_widths[i]);
        m_rList.FixedHdWidth(position, m_widths[i], 0);
    }
    m_rList.SetGridLines(0);
    return TRUE;
}

int ovDeviceListDlg::FillDeviceList() {
    if (m_lstDevice.empty()) return 0;
    const std::span<const DevColumn> columns = m_rList.Columns();
    for (ovDevice* device : m_lstDevice) {
        const int row = m_rList.InsertItem(m_rList.GetItemCount(), L"");
        // The row holds the bare device pointer, which the sort comparison reads back, so the
        // device must outlive its row.
        m_rList.SetItemData(row, reinterpret_cast<LPARAM>(device));
        for (size_t i = 0; i < columns.size(); ++i) {
            const int col = static_cast<int>(i);
            if (devcol::IsImage(columns[i])) m_rList.SetItemImage(row, col, devcol::Image(columns[i], *device));
            else m_rList.SetItemText(row, col, devcol::Text(columns[i], *device));
        }
    }
    return 1;
}

void ovDeviceListDlg::RefillDeviceList() {
    // FillDeviceList only appends, so without this step the old rows would stay above the new
    // ones.
    if (m_rList.IsWindow()) m_rList.DeleteAllItems();
    FillDeviceList();
}

void ovDeviceListDlg::PlacePasswordGroup(ovGroup& group, const CRect& groupRect, UINT groupTextId, CWnd& field,
                                         const CRect& fieldRect, ovStatic& applyAll, const CRect& applyAllRect) {
    PlaceGroup(group, groupRect, groupTextId);
    PlaceWithDialogFont(field, fieldRect);
    PlaceWithDialogFont(applyAll, applyAllRect);
    applyAll.SetWindowText(CLangHelper::Text(7084));
}
