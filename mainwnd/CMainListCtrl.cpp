/*
 * Shows the devices of the main window as rows that can be ticked, sorted and rearranged by
 * column. Each row's item data is its ovDevice pointer, and cells are addressed by column mask,
 * because columns can be dragged to other positions. Mouse and key handlers change the selection
 * first and then copy it into the tick images. Painting reads the cell images and texts together
 * with the device's current state.
 */
#include "mainwnd/CMainListCtrl.h"

#include "app/CLangHelper.h"
#include "app/ListCtrlCreate.h"
#include "core/device/ovDevice.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/SortSnapshot.h"
#include "platform/mfc/AfxUi.h"

namespace {

constexpr COLORREF kSelectedRow = RGB(220, 220, 220);
constexpr COLORREF kOddRow = RGB(237, 237, 237);
constexpr COLORREF kEvenRow = RGB(251, 251, 251);
// Used for devices that are greyed out or busy.
constexpr COLORREF kGreyText = RGB(180, 180, 180);
constexpr COLORREF kUnsavedText = RGB(255, 150, 0);
constexpr COLORREF kText = RGB(60, 60, 60);

void DrawCentred(CDC* dc, const CImageList* images, int index, const CRect& cell, int shift = 0) {
    // A missing list, or an index without a picture, leaves the cell blank.
    if (!images || !images->Image(index)) return;
    const CSize s = images->GetImageSize();
    images->Draw(dc, index, CPoint(cell.left + (cell.Width() - s.cx) / 2 + shift, cell.top + (cell.Height() - s.cy) / 2 + shift),
                 ILD_TRANSPARENT);
}

// The cell is taken by value, so the indent does not move the caller's rectangle.
void DrawCellText(CDC* dc, const CString& text, CRect cell) {
    cell.left += 5;
    dc->DrawText(text.str(), &cell, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

} // namespace

BEGIN_MESSAGE_MAP(CMainListCtrl, ovListCtrl)
    ON_WM_CREATE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_HEADER_END_DRAG, &CMainListCtrl::OnFinishColumnDrag)
    ON_NOTIFY(UDM_TOOLTIP_DISPLAY, 0, &CMainListCtrl::OnToolTipNotify)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &CMainListCtrl::OnColumnClick)
END_MESSAGE_MAP()

CMainListCtrl::CMainListCtrl() = default;

CMainListCtrl::~CMainListCtrl() {
    // The tool tip refers to this list and its image lists, so its window goes first.
    m_toolTip.DestroyWindow();
    DestroyWindow();
}

int CMainListCtrl::OnCreate(LPCREATESTRUCT) { return ListCtrlOnCreate(*this); }

// ---- cells by mask ----

int CMainListCtrl::SubItemOf(DWORD mask) const { return FindRowFrmCol(FindColFrmMask(mask)); }

int CMainListCtrl::GetCellImage(int row, DWORD mask) const {
    // The mask is turned into a display position and that into a subitem index, which stays with
    // the column when it is dragged. A negative result means the column is not there.
    const int sub = SubItemOf(mask);
    // A result of -1 can mean a bad row, an absent column or a cell without an image; callers
    // treat these alike.
    return IsValidRow(row) && sub >= 0 ? GetItemImage(row, sub) : -1;
}

BOOL CMainListCtrl::SetCellImage(int row, DWORD mask, int image) {
    const int sub = SubItemOf(mask);
    return IsValidRow(row) && sub >= 0 ? SetItemImage(row, sub, image) : FALSE;
}

CString CMainListCtrl::GetCellText(int row, DWORD mask) const {
    const int sub = SubItemOf(mask);
    return IsValidRow(row) && sub >= 0 ? GetItemText(row, sub) : CString();
}

BOOL CMainListCtrl::SetCellText(int row, DWORD mask, std::wstring_view text) {
    const int sub = SubItemOf(mask);
    return IsValidRow(row) && sub >= 0 ? SetItemText(row, sub, text) : FALSE;
}

ovDevice* CMainListCtrl::GetRowDevice(int row) const {
    // Rows hold bare pointers, so a device must leave the list before it is destroyed.
    return IsValidRow(row) ? reinterpret_cast<ovDevice*>(GetItemData(row)) : nullptr;
}

std::vector<ovDevice*> CMainListCtrl::GetRowDevices() const {
    std::vector<ovDevice*> devices;
    // Entry n belongs to row n, so a row without a device contributes a null rather than being
    // left out.
    for (int row = 0; row < GetItemCount(); ++row) devices.push_back(GetRowDevice(row));
    return devices;
}

// Takes display position 0, which the tick column keeps because OnFinishColumnDrag refuses to move
// it.
int CMainListCtrl::TickColumnWidth() const { return GetColumnWidth(FindRowFrmCol(0)); }

// ---- tool tip ----

void CMainListCtrl::InitToolTips() {
    // A second call does nothing; otherwise the tool and the four captions would be added again.
    if (m_toolTip.IsWindow()) return;
    CRect client;
    GetClientRect(&client);
    m_toolTip.Create(this, TRUE);
    m_toolTip.SetStyles(0x2F);
    m_toolTip.SetDirection(1);
    m_toolTip.SetBehaviour(0x19);
    m_toolTip.SetDelayTime(3, 200);
    m_toolTip.SetImageList(&m_imgDiscoveryPair, &m_imgDiscovery);
    // The whole client area is one tool, so OnToolTipNotify has to decide by cell whether the tip
    // applies.
    m_toolTip.AddTool(this, client);
    m_toolTip.SetNotify(TRUE);
    m_toolTip.SetFont(GetFont(), TRUE);
    for (UINT id : {7267, 7268, 7269, 7270}) m_toolTip.AddCaptions(CLangHelper::Text(id));
}

void CMainListCtrl::OnToolTipNotify(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    auto* query = reinterpret_cast<NM_TOOLTIP_DISPLAY*>(hdr);
    if (!query || !query->pt) return;
    // The point arrives in screen coordinates and is copied, so the conversion leaves the sender's
    // value alone.
    CPoint pt = *query->pt;
    ScreenToClient(&pt);
    LVHITTESTINFO info;
    info.pt = pt;
    if (SubItemHitTest(&info) < 0 || info.iSubItem < 0) return;
    // The hit test yields a subitem, which is translated to a position and then a mask, so the
    // test still holds after columns were dragged.
    if (FindMaskFrmCol(FindColFrmRow(info.iSubItem)) != COL_DISCOVERY) return;
    // Image 0 in this column means nothing to explain, so the result stays 0.
    if (GetItemImage(info.iItem, info.iSubItem) != 0) *result = 1;
}

BOOL CMainListCtrl::OnToolTipText(UINT, NMHDR*, LRESULT* result) {
    // The list supplies no text of its own: the legend is the tool tip's.
    if (result) *result = 0;
    return FALSE;
}

BOOL CMainListCtrl::PreTranslateMessage(UIMSG* msg) {
    // The tool tip sees the message before the base class, which may consume it.
    m_toolTip.RelayEvent(msg);
    return ovListCtrl::PreTranslateMessage(msg);
}

// ---- ticks ----

void CMainListCtrl::SetRowCheck(int row, BOOL tick) {
    if (!IsValidRow(row)) return;
    const int image = GetCellImage(row, COL_CHECK);
    // Only images 0 and 1 are switched. A cell showing 2, or none at all, keeps its state whatever
    // the selection says.
    if (image == 0 && tick) {
        SetCellImage(row, COL_CHECK, 1);
    } else if (image == 1 && !tick) {
        SetCellImage(row, COL_CHECK, 0);
        // One unticked row is enough to clear the header's tick. Ticking the last open row does
        // not set it again.
        if (GetTickHeaderImage() == 1) SetTickHeaderImage(0);
    }
}

void CMainListCtrl::MirrorSelectionToTicks() {
    // Drawing is held back during the loop, so the list repaints once instead of once per changed
    // cell.
    SetRedraw(FALSE);
    for (int row = 0; row < GetItemCount(); ++row) SetRowCheck(row, GetItemState(row, LVIS_SELECTED) ? TRUE : FALSE);
    SetRedraw(TRUE);
    Invalidate();
}

// ---- mouse and keys ----

void CMainListCtrl::OnLButtonDown(UINT, CPoint point) {
    const int row = HitTest(point);
    if (!IsValidRow(row)) return;
    SetFocus();
    // A click in the tick column toggles this row and leaves the others alone: with rows 1 and 3
    // selected, clicking the tick of 3 leaves 1 selected.
    if (point.x < TickColumnWidth()) {
        const bool selected = GetItemState(row, LVIS_SELECTED) != 0;
        // The mask names both bits, so a state of 0 clears selection and focus together.
        SetItemState(row, selected ? 0 : LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
        // Outside the tick column, a row whose tick image is 2 ignores the click: no selection
        // change and no notification.
        if (GetCellImage(row, COL_CHECK) == 2) return;
        LVHITTESTINFO info;
        info.pt = point;
        SubItemHitTest(&info);
        if (GetCellImage(row, COL_SN) != -1) {
            // A button still shown pressed from an earlier click is put back to image 3 before
            // another can be pressed.
            if (IsValidRow(m_nPressedSnRow) && GetCellImage(m_nPressedSnRow, COL_SN) == 2)
                SetCellImage(m_nPressedSnRow, COL_SN, 3);
            // Image 2 is the pressed look, which OnLButtonUp turns back into 3.
            if (info.iSubItem >= 0 && info.iSubItem == SubItemOf(COL_SN)) SetCellImage(row, COL_SN, 2);
        }
        // Row -1 addresses all rows, so the clicked row ends up as the only selected one.
        SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Remembered for any click right of the tick column, not just one on the button;
        // OnLButtonUp checks the column itself.
        m_nPressedSnRow = row;
    }
    // Ticks are brought in line before the parent is told, so its NM_CLICK handler reads the new
    // state.
    MirrorSelectionToTicks();
    NotifyParentNm(NM_CLICK);
}

void CMainListCtrl::OnLButtonUp(UINT, CPoint point) {
    // -1 means that no press is pending, as after a click in the tick column.
    if (m_nPressedSnRow == -1) return;
    LVHITTESTINFO info;
    info.pt = point;
    SubItemHitTest(&info);
    ReleaseCapture();
    Default();
    const int pressed = m_nPressedSnRow;
    int image = GetCellImage(pressed, COL_SN);
    // The button is raised again wherever the mouse is released, even if the release does not
    // count as a click.
    if (image == 2) {
        SetCellImage(pressed, COL_SN, 3);
        image = 3;
    }
    const ovDevice* device = GetRowDevice(pressed);
    // Press and release must meet on the same button: pressed in row 4 and released in row 5,
    // nothing is sent.
    const bool onButton = info.iItem == pressed && info.iSubItem >= 0 && info.iSubItem == SubItemOf(COL_SN);
    // Once RECEIVED_SN is set the cell shows text instead of a button, so there is nothing left to
    // click.
    if (image != -1 && onButton && device && !device->HasReceived(RECEIVED_SN)) NotifyParentNm(NM_SNCLICK);
    m_nPressedSnRow = -1;
    if (point.x < TickColumnWidth()) SetCursor(LoadCursor(nullptr, IDC_HAND));
}

void CMainListCtrl::OnMouseMove(UINT, CPoint point) {
    if (GetItemCount() > 0) SetCursor(LoadCursor(nullptr, point.x < TickColumnWidth() ? IDC_HAND : IDC_ARROW));
    Default();
}

void CMainListCtrl::OnKeyDown(UINT key, UINT, UINT) {
    // The control handles the key first, so the loop below reads the selection as it is after the
    // key.
    Default();
    if (key == VK_SHIFT) m_keyShift = 1;
    if (key == VK_CONTROL) m_keyCtrl = 1;
    SetRedraw(FALSE);
    // Shift with an arrow key extends the selection, and the ticks follow it.
    if ((key == VK_UP || key == VK_DOWN) && m_keyShift == 1) {
        for (int row = 0; row < GetItemCount(); ++row) SetRowCheck(row, GetItemState(row, LVIS_SELECTED) ? TRUE : FALSE);
    } else if (key == 'A' && m_keyCtrl == 1) {
        for (int row = 0; row < GetItemCount(); ++row) {
            SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            // SetRowCheck leaves a tick image of 2 alone, so such a row is selected here without
            // being ticked.
            SetRowCheck(row, TRUE);
        }
    }
    SetRedraw(TRUE);
    Invalidate();
}

void CMainListCtrl::OnKeyUp(UINT key, UINT, UINT) {
    Default();
    // OnKeyDown tests these flags, so clearing them ends the handling of Shift with arrows and of
    // Ctrl+A.
    if (key == VK_SHIFT) m_keyShift = 0;
    if (key == VK_CONTROL) m_keyCtrl = 0;
}

// ---- header ----

void CMainListCtrl::OnColumnClick(NMHDR* hdr, LRESULT* result) {
    // Every title click sorts, the tick column's too; only the program sets its header image.
    *result = 0;
    const int subItem = reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem;
    // A click on the current sort column flips the direction; another column starts ascending.
    // Three clicks on a new title give ascending, descending, ascending.
    const BOOL ascending = m_header.GetSortRow() == subItem ? !m_header.IsSortASC() : TRUE;
    Sort(subItem, ascending);
}

void CMainListCtrl::Sort(int subItem, BOOL ascending) {
    if (subItem < 0 || subItem >= GetColumnCount() || !IsSortable()) return;
    const DWORD mask = FindMaskFrmCol(FindColFrmRow(subItem));
    // The tick column orders nothing: the rows keep their order, the header its arrow.
    if (mask == COL_CHECK) return;
    // The header is updated before sorting, and OnColumnClick reads it back to choose the next
    // direction.
    m_header.SetSortRow(subItem);
    m_header.SetSortASC(ascending);
    m_header.UpdateSortArrow();
    // Core threads rewrite the records meanwhile: the keys are read once, before the sort.
    SortSnapshot snapshot(mask, ascending != FALSE);
    // The item data goes in with the keys because SortItems hands the comparison two item data
    // values, not row numbers.
    for (int row = 0; row < GetItemCount(); ++row) snapshot.Add(GetItemData(row), GetRowDevice(row));
    // The snapshot is a local object passed by address, which works because SortItems finishes
    // before it goes out of scope.
    SortItems(&SortSnapshot::CompareItems, reinterpret_cast<LPARAM>(&snapshot));
    // Devices store their row number, so each one is told its new place after the sort.
    for (int row = 0; row < GetItemCount(); ++row)
        if (ovDevice* device = GetRowDevice(row)) device->SetListRow(row);
}

LRESULT CMainListCtrl::OnFinishColumnDrag(WPARAM wParam, LPARAM) {
    auto* nm = reinterpret_cast<NMHEADERW*>(wParam);
    if (!nm || !nm->pitem) return 1;
    // Both values are display positions: the source is translated from the header item, and the
    // target comes as the order wanted by the drag.
    const int source = FindColFrmRow(nm->iItem), target = nm->pitem->iOrder;
    // The tick column and Type keep positions 0 and 1; nothing goes in front of them.
    if (source <= 1 || target <= 1) return 1;
    // Both calls take the lower position first: a drag from 3 to 6 uses ShiftLCol(3, 6), one from
    // 6 to 3 uses ShiftRCol(3, 6). A drop in the same place shifts nothing.
    if (source < target) ShiftLCol(source, target);
    else if (target < source) ShiftRCol(target, source);
    HDITEMW item;
    item.mask = HDI_WIDTH | HDI_FORMAT;
    if (m_header.GetItem(nm->iItem, &item)) {
        // The format is read first and the flag added to it, so alignment and the other bits
        // survive.
        item.fmt |= HDF_OWNERDRAW;
        m_header.SetItem(nm->iItem, &item);
    }
    return 0;
}

// ---- painting ----

void CMainListCtrl::DrawRowCell(CDC* dc, const ovDevice& device, int row, DWORD mask, const CRect& cell) {
    switch (mask) {
    // The tick pictures come from the header's image list, so rows and header share the same
    // images.
    case COL_CHECK: DrawCentred(dc, GetHeaderImageList(), GetCellImage(row, mask), cell); break;
    case COL_TYPE: DrawCentred(dc, GetImageList(LVSIL_SMALL), GetCellImage(row, mask), cell); break;
    case COL_DISCOVERY: {
        const int image = GetCellImage(row, mask);
        // Images 1 to 3 come from the single list under their own number, and 4 to 7 from the pair
        // list starting at 0, so image 6 is pair picture 2. Image 0 draws nothing.
        if (image >= 1 && image <= 3) DrawCentred(dc, &m_imgDiscovery, image, cell);
        else if (image >= 4 && image <= 7) DrawCentred(dc, &m_imgDiscoveryPair, image - 4, cell);
        break;
    }
    case COL_SN: {
        const int image = GetCellImage(row, mask);
        if (image == -1) break;
        // The cell shows the text once it has been received and a button until then. A greyed out
        // or busy device gets button picture 0, and a pressed button, image 2, is drawn 2 pixels
        // right and down.
        if (device.HasReceived(RECEIVED_SN)) DrawCellText(dc, GetCellText(row, mask), cell);
        else DrawCentred(dc, &m_imgSerial, device.IsGrayedOut() || device.IsBusy() ? 0 : image, cell, image == 2 ? 2 : 0);
        break;
    }
    default: DrawCellText(dc, GetCellText(row, mask), cell); break;
    }
}

void CMainListCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    const auto* device = reinterpret_cast<const ovDevice*>(draw ? draw->itemData : 0);
    // A row without a device is left unpainted, since colours and cells depend on the device.
    if (!device || !draw->hDC) return;
    CDC* dc = draw->hDC;
    const int row = static_cast<int>(draw->itemID);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF back = (draw->itemState & ODS_SELECTED) ? kSelectedRow : (row % 2 ? kOddRow : kEvenRow);
    dc->FillSolidRect(draw->rcItem, back);
    // The order of the tests sets the priority: a device that is both busy and unsaved is drawn
    // grey, not orange.
    dc->SetTextColor(device->IsGrayedOut() || device->IsBusy() ? kGreyText : device->IsUnsaved() ? kUnsavedText : kText);
    CRect cell = draw->rcItem;
    for (int position = 0; position < GetColumnCount(); ++position) {
        // The loop counts display positions, while widths are stored by subitem, hence the
        // translation. The cells follow the order on screen after a drag.
        cell.right = cell.left + GetColumnWidth(FindRowFrmCol(position));
        DrawRowCell(dc, *device, row, FindMaskFrmCol(position), cell);
        cell.left = cell.right;
    }
    // The background mode belongs to the caller's device context, so the earlier value is put
    // back.
    dc->SetBkMode(oldMode);
}
