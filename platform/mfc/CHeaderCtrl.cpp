/*
 * Presents the header view of a report list as a window of its own. Column data stays in the
 * CListCtrl: GetItem and SetItem check the index and forward to it, while GetItemRect asks the Qt
 * view. Until BindToList is called, and again after Unbind, the header counts zero items and these
 * calls return FALSE.
 */
#include "platform/mfc/CHeaderCtrl.h"

#include "platform/mfc/CListCtrl.h"

#include <QHeaderView>

void CHeaderCtrl::BindToList(CListCtrl* list, QWidget* headerView) {
    ReleaseWidget();
    m_pList = list;
    AttachWidget(headerView, list, 0, 0);
}

void CHeaderCtrl::Unbind() {
    ReleaseWidget();
    m_pList = nullptr;
}

int CHeaderCtrl::GetItemCount() const { return m_pList ? m_pList->GetColumnCount() : 0; }

BOOL CHeaderCtrl::GetItem(int index, HDITEMW* item) const {
    if (!m_pList || !item || index < 0 || index >= GetItemCount()) return FALSE;
    // Fields whose mask bit is not set keep the caller's values.
    if (item->mask & HDI_WIDTH) item->cxy = m_pList->GetColumnWidth(index);
    if (item->mask & HDI_FORMAT) item->fmt = m_pList->ColumnFormat(index);
    if (item->mask & HDI_IMAGE) item->iImage = m_pList->ColumnImage(index);
    if (item->mask & HDI_ORDER) item->iOrder = m_pList->VisualIndex(index);
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int index, const HDITEMW* item) {
    if (!m_pList || !item || index < 0 || index >= GetItemCount()) return FALSE;
    if (item->mask & HDI_WIDTH) m_pList->SetColumnWidth(index, item->cxy);
    if (item->mask & HDI_FORMAT) m_pList->SetColumnFormat(index, item->fmt);
    if (item->mask & HDI_IMAGE) m_pList->SetColumnImage(index, item->iImage);
    return TRUE;
}

BOOL CHeaderCtrl::GetItemRect(int index, CRect* rect) const {
    auto* view = qobject_cast<QHeaderView*>(m_pWidget.data());
    if (!view || !rect || index < 0 || index >= GetItemCount()) return FALSE;
    // The position follows horizontal scrolling: a section starting at 120 and scrolled by 150 has
    // x = -30.
    int x = view->sectionViewportPosition(index);
    *rect = CRect(x, 0, x + view->sectionSize(index), view->height());
    return TRUE;
}

CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
    CImageList* old = m_pImageList;
    m_pImageList = list;
    if (m_pWidget) m_pWidget->update();
    return old;
}

std::vector<int> CHeaderCtrl::GetOrderArray() const {
    std::vector<int> order;
    // The index is the display position, the value the column: column 2 of three dragged to the
    // front gives {2, 0, 1}.
    for (int v = 0; m_pList && v < GetItemCount(); ++v) order.push_back(m_pList->ColumnAtVisual(v));
    return order;
}
