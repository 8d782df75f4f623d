/*
 * Keeps track of the order in which a list's columns are shown and answers clicks and drags on its
 * header. m_entries holds the registered columns in display order, each with its mask and
 * sub-item, and the Find methods translate between these. A dropped header arrives in
 * OnHeaderEndDrag, which moves the entry with ShiftLCol or ShiftRCol. A header click arrives in
 * OnColumnClick, which either ticks all rows or passes the column and direction to Sort. Columns
 * enter m_entries through FixedHdWidth, so one that was not registered there cannot be dragged.
 */
#include "platform/widgetkit/ovListCtrl.h"

#include <QHeaderView>

BEGIN_MESSAGE_MAP(ovListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, &ovListCtrl::OnColumnClick)
    ON_MESSAGE(WM_HEADER_END_DRAG, &ovListCtrl::OnHeaderEndDrag)
END_MESSAGE_MAP()

QWidget* ovListCtrl::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    QWidget* w = CListCtrl::CreateControlWidget(parent, item);
    // The header image and sort calls of this class go through m_header, so it is bound here,
    // after the base class has made the list widget.
    UseHeaderCtrl(&m_header);
    return w;
}

// Registers a column under its mask and fixes its width. A position past the last column means the
// last one: with 4 columns, position 6 gives sub-item 3.
void ovListCtrl::FixedHdWidth(int position, int width, DWORD mask) {
    if (position < 0) return;
    const int subItem = position < GetColumnCount() ? position : GetColumnCount() - 1;
    // A mask occurs once at most, so registering it again replaces its entry.
    std::erase_if(m_entries, [&](const Entry& e) { return e.mask == mask; });
    // The place is limited to the current size, because inserting beyond the end is not allowed:
    // position 5 with 2 entries appends at index 2.
    m_entries.insert(m_entries.begin() + std::min<std::ptrdiff_t>(position, static_cast<std::ptrdiff_t>(m_entries.size())), Entry{mask, subItem});
    SetColumnWidth(subItem, width);
    // Fixed keeps the user from dragging the column's edge; widths can still be set by code.
    if (auto* view = qobject_cast<QHeaderView*>(m_header.Widget())) view->setSectionResizeMode(subItem, QHeaderView::Fixed);
}

int ovListCtrl::FindColFrmMask(DWORD mask) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].mask == mask) return static_cast<int>(i);
    return -1;
}

// A position outside the entries gives 0, which a caller cannot tell from an entry with mask 0.
DWORD ovListCtrl::FindMaskFrmCol(int position) const {
    return position >= 0 && position < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(position)].mask : 0;
}

// Row in these names means the sub-item: this goes from display position to sub-item, and
// FindColFrmRow goes back.
int ovListCtrl::FindRowFrmCol(int position) const {
    return position >= 0 && position < static_cast<int>(m_entries.size()) ? m_entries[static_cast<size_t>(position)].subItem : -1;
}

int ovListCtrl::FindColFrmRow(int subItem) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].subItem == subItem) return static_cast<int>(i);
    return -1;
}

// Moves the entry at smaller to larger, and those between move one place left: A B C D with (0, 2)
// becomes B C A D. Indices out of range or out of order change nothing.
void ovListCtrl::ShiftLCol(int smaller, int larger) {
    const int n = static_cast<int>(m_entries.size());
    if (smaller < 0 || larger >= n || smaller >= larger) return;
    Entry moved = m_entries[static_cast<size_t>(smaller)];
    m_entries.erase(m_entries.begin() + smaller);
    // After the erase, larger can equal the size, and the insert then appends.
    m_entries.insert(m_entries.begin() + larger, moved);
}

// The opposite move, with the entries between going one place right: A B C D with (1, 3) becomes A
// D B C.
void ovListCtrl::ShiftRCol(int smaller, int larger) {
    const int n = static_cast<int>(m_entries.size());
    if (smaller < 0 || larger >= n || smaller >= larger) return;
    Entry moved = m_entries[static_cast<size_t>(larger)];
    m_entries.erase(m_entries.begin() + larger);
    m_entries.insert(m_entries.begin() + smaller, moved);
}

void ovListCtrl::SetGridLines(BOOL on) {
    DWORD s = GetExtendedStyle();
    // Calls the base class directly, so the styles that this class's own SetExtendedStyle adds are
    // not forced in here.
    CListCtrl::SetExtendedStyle(on ? s | LVS_EX_GRIDLINES : s & ~LVS_EX_GRIDLINES);
}

void ovListCtrl::SetDragDrop(BOOL on) {
    DWORD s = GetExtendedStyle();
    CListCtrl::SetExtendedStyle(on ? s | LVS_EX_HEADERDRAGDROP : s & ~LVS_EX_HEADERDRAGDROP);
}

// Full-row selection and sub-item images stay on whatever style the caller passes.
DWORD ovListCtrl::SetExtendedStyle(DWORD style) {
    return CListCtrl::SetExtendedStyle(style | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
}

void ovListCtrl::DeleteAllColumns() {
    // Goes from the last column down, since deleting one shifts the indices of those after it.
    for (int c = GetColumnCount() - 1; c >= 0; --c) DeleteColumn(c);
    m_entries.clear();
}

void ovListCtrl::SetHeaderImage(int subItem, int image) {
    HDITEMW item;
    item.mask = HDI_FORMAT | HDI_IMAGE;
    if (!m_header.GetItem(subItem, &item)) return;
    item.iImage = image;
    // A negative image takes the image flag away; the other format bits were read above and are
    // kept.
    item.fmt = image >= 0 ? (item.fmt | HDF_IMAGE) : (item.fmt & ~HDF_IMAGE);
    m_header.SetItem(subItem, &item);
}

int ovListCtrl::GetHeaderImage(int subItem) const {
    HDITEMW item;
    item.mask = HDI_IMAGE;
    return m_header.GetItem(subItem, &item) ? item.iImage : -1;
}

void ovListCtrl::Sort(int, BOOL) {}

void ovListCtrl::SetRowCheck(int, BOOL) {}

BOOL ovListCtrl::OnToolTipText(UINT, NMHDR*, LRESULT*) { return FALSE; }

void ovListCtrl::ToggleAllTicks(int subItem) {
    // Header image 1 stands for all ticked. With any other image the click ticks every row.
    const bool tick = GetHeaderImage(subItem) != 1;
    SetRedraw(FALSE);
    for (int row = 0; row < GetItemCount(); ++row) {
        // The selection follows the tick, so ticking all rows also selects them all.
        SetItemState(row, tick ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetRowCheck(row, tick ? TRUE : FALSE);
    }
    SetHeaderImage(subItem, tick ? 1 : 0);
    SetRedraw(TRUE);
    Invalidate();
}

void ovListCtrl::OnColumnClick(NMHDR* hdr, LRESULT* result) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
    *result = 0;
    const int subItem = nm->iSubItem;
    // The tick column (a title-less column with a header image) ticks or unticks every row.
    if (GetColumnTitle(subItem).empty() && GetHeaderImage(subItem) >= 0) {
        ToggleAllTicks(subItem);
        return;
    }
    if (!IsSortable()) return;
    // A click on the present sort column asks for the other direction, and a new column starts
    // ascending. The sort state is only read here, so the direction flips again only after
    // m_header has been given the new one.
    const BOOL ascending = m_header.GetSortRow() == subItem ? !m_header.IsSortASC() : TRUE;
    Sort(subItem, ascending);
}

// Result 1 refuses the move, as for an unregistered column, and 0 allows it.
LRESULT ovListCtrl::OnHeaderEndDrag(WPARAM wParam, LPARAM) {
    auto* nm = reinterpret_cast<NMHEADERW*>(wParam);
    if (!nm || !nm->pitem) return 1;
    // iItem is a sub-item and has to be looked up as a position, while iOrder is one already. With
    // sub-items 2 0 1 on show, dragging sub-item 2 to place 1 gives source 0 and target 1.
    const int source = FindColFrmRow(nm->iItem), target = nm->pitem->iOrder;
    if (source < 0 || target < 0) return 1;
    if (source < target) ShiftLCol(source, target);
    else if (target < source) ShiftRCol(target, source);
    return 0;
}
