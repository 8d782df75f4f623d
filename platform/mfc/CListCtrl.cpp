/*
 * Keeps the columns and rows in plain vectors and shows them through a Qt scroll area with a
 * header view above its viewport. Changes go to the vectors first; SyncHeader or UpdateScrollBars
 * then brings section sizes and scroll ranges into line, and a repaint runs through PaintRows to
 * DrawItem for the rows in the exposed area. Input comes back from the widget into
 * DefaultMousePress and DefaultKeyDown, which change row states. Column numbers are storage
 * indexes; the display order lives in the header view alone. Without a widget the data methods
 * still work, while geometry and hit tests report nothing.
 */
#include "platform/mfc/CListCtrl.h"

#include "platform/mfc/WndHost.h"
#include "res/DialogTemplate.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>


namespace {

// A selected row's position: its index plus one, so that no row is null.
POSITION PositionFromIndex(std::size_t i) { return reinterpret_cast<POSITION>(i + 1); }
// The caller must rule out null first: null would wrap round to the largest index instead of
// giving -1.
std::size_t IndexFromPosition(POSITION p) { return reinterpret_cast<std::uintptr_t>(p) - 1; }

// Draws the titles straight from the list. Its own model holds no text and exists just because
// QHeaderView takes its number of sections from a model.
class ListHeaderView : public QHeaderView {
public:
    ListHeaderView(CListCtrl* list, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_pList(list) {
        setModel(&m_model);
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    void SetColumnCount(int n) { m_model.setColumnCount(n); }

protected:
    // The title gets what the image and the sort arrow leave. In a section 100 wide at x 0, inner
    // runs from 6 to 93; a 16-pixel image on the left moves its left edge to 26, and an arrow at
    // 81..93 moves its right edge to 77, so 52 pixels remain for text.
    void paintSection(QPainter* p, const QRect& rect, int col) const override {
        p->save();
        QLinearGradient g(rect.topLeft(), rect.bottomLeft());
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(238, 241, 243));
        p->fillRect(rect, g);
        p->setPen(QColor(193, 206, 214));
        p->drawLine(rect.topRight(), rect.bottomRight());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        QRect inner = rect.adjusted(6, 0, -6, 0);
        const int fmt = m_pList->ColumnFormat(col);
        const int image = m_pList->ColumnImage(col);
        // The images belong to the header object, not to the list's rows. GetHeaderCtrl is
        // virtual, so a derived list may supply another header here or none.
        CImageList* images = m_pList->GetHeaderCtrl() ? m_pList->GetHeaderCtrl()->GetImageList() : nullptr;
        if (images && image >= 0 && (fmt & HDF_IMAGE)) {
            if (const QImage* img = images->Image(image)) {
                const bool right = fmt & HDF_BITMAP_ON_RIGHT;
                int x = right ? inner.right() - img->width() : inner.left();
                p->drawImage(QPoint(x, rect.top() + (rect.height() - img->height()) / 2), *img);
                // The rectangle shrinks on the image's side, with a gap of 4, so a sort arrow
                // placed next ends up to the left of a right-hand image instead of over it.
                if (right) inner.setRight(x - 4);
                else inner.setLeft(x + img->width() + 4);
            }
        }
        // When both sort bits are set, the up arrow wins, since HDF_SORTUP is the one tested.
        if (fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
            // The sort arrow: header images 3 (up) and 4 (down), or a drawn triangle.
            const QImage* arrow = images ? images->Image((fmt & HDF_SORTUP) ? 3 : 4) : nullptr;
            QRect a(inner.right() - 12, rect.top() + (rect.height() - 13) / 2, 13, 13);
            if (arrow) {
                p->drawImage(a.topLeft(), *arrow);
            } else {
                QPolygon tri = (fmt & HDF_SORTUP) ? QPolygon({QPoint(a.center().x(), a.top() + 3), QPoint(a.right() - 2, a.bottom() - 3), QPoint(a.left() + 2, a.bottom() - 3)})
                                                  : QPolygon({QPoint(a.left() + 2, a.top() + 3), QPoint(a.right() - 2, a.top() + 3), QPoint(a.center().x(), a.bottom() - 3)});
                p->setBrush(QColor(110, 118, 125));
                p->setPen(Qt::NoPen);
                p->drawPolygon(tri);
            }
            inner.setRight(a.left() - 4);
        }
        p->setPen(QColor(40, 48, 56));
        p->setFont(font());
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                    fontMetrics().elidedText(QString::fromStdWString(m_pList->GetColumnTitle(col)), Qt::ElideRight, inner.width()));
        p->restore();
    }

private:
    CListCtrl* m_pList;
    QStandardItemModel m_model;
};

// The widget behind the list. The viewport shows the rows, and the header sits in a margin above
// it, so vertical scrolling leaves the header in place.
class ListHost : public WndHost<QAbstractScrollArea> {
public:
    ListHost(CListCtrl* list, QWidget* parent) : WndHost<QAbstractScrollArea>(parent), m_pList(list) {
        m_pHeader = new ListHeaderView(list, this);
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::StyledPanel);
        viewport()->setAutoFillBackground(true);
        viewport()->setMouseTracking(true);
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Window, Qt::white);
        viewport()->setPalette(pal);
        QObject::connect(m_pHeader, &QHeaderView::sectionMoved, [this](int col, int from, int to) { m_pList->OnHeaderMoved(col, from, to); });
        QObject::connect(m_pHeader, &QHeaderView::sectionClicked, [this](int col) { m_pList->OnHeaderClicked(col); });
        // A changed section width changes the content width, so the horizontal range is worked out
        // again before the cells are repainted.
        QObject::connect(m_pHeader, &QHeaderView::sectionResized, [this] {
            m_pList->UpdateScrollBars();
            viewport()->update();
        });
        // The header doesn't scroll with the viewport by itself. Its offset must equal the scroll
        // value, or titles and cells drift apart and SubItemHitTest finds the wrong column.
        QObject::connect(horizontalScrollBar(), &QScrollBar::valueChanged, [this](int v) {
            m_pHeader->setOffset(v);
            viewport()->update();
        });
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, [this] { viewport()->update(); });
        LayoutHeader();
    }
    ListHeaderView* Header() const { return m_pHeader; }
    // The margin is set before the viewport's geometry is read, because it pushes the viewport
    // down by h. The header then fills the strip from vg.top() - h to vg.top(). A hidden header
    // gives h = 0 and the rows start at the top.
    void LayoutHeader() {
        const int h = m_pHeader->isHidden() ? 0 : m_pHeader->sizeHint().height();
        setViewportMargins(0, h, 0, 0);
        QRect vg = viewport()->geometry();
        m_pHeader->setGeometry(vg.left(), vg.top() - h, vg.width(), h);
    }

protected:
    // Turns viewport coordinates into client coordinates, which include the frame and the header
    // strip. With the viewport at (1, 25), viewport point (5, 3) is client point (6, 28).
    QPoint ClientOffset() const override { return viewport()->geometry().topLeft(); }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(viewport());
        m_pList->PaintRows(p, e->rect());
    }
    // The header is laid out first, because its margin takes height from the viewport that
    // UpdateScrollBars measures.
    void resizeEvent(QResizeEvent* e) override {
        WndHost<QAbstractScrollArea>::resizeEvent(e);
        LayoutHeader();
        m_pList->UpdateScrollBars();
    }
    void mousePressEvent(QMouseEvent* e) override {
        Mouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, [&] { Press(e, false); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, WM_LBUTTONDBLCLK, [&] { Press(e, true); }); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, WM_LBUTTONUP, [] {}); }
    void mouseMoveEvent(QMouseEvent* e) override { WndHost<QAbstractScrollArea>::mouseMoveEvent(e); }
    void keyPressEvent(QKeyEvent* e) override {
        CWnd* w = Wnd();
        if (!w) return;
        const UINT vk = AfxVirtualKey(e->key());
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        // The message goes out as WM_KEYDOWN with the list's own key handling passed along as the
        // default action. Shift is captured here since the message carries just the key code.
        w->DispatchFromQt(WM_KEYDOWN, vk, 0, [&] { m_pList->DefaultKeyDown(vk, shift); });
    }

private:
    // Only the left button selects and reports clicks; a press of another button leaves the
    // selection as it is.
    void Press(QMouseEvent* e, bool dbl) {
        if (e->button() != Qt::LeftButton) return;
        QPoint c = e->position().toPoint() + ClientOffset();
        m_pList->DefaultMousePress(CPoint(c.x(), c.y()), MouseFlags(e), dbl);
    }
    CListCtrl* m_pList;
    ListHeaderView* m_pHeader;
};

// Gives null for a null widget or one of another type, so the methods below can test the result
// once and still work on the data before a widget exists.
ListHost* Host(QWidget* w) { return dynamic_cast<ListHost*>(w); }

// A merge sort that needs nothing of the comparison: any answers give a permutation.
template <class T, class Less> void SafeMergeSort(std::vector<T>& v, Less before) {
    // Bottom-up merging: runs of width 1, 2, 4 and so on are merged in pairs from v into tmp. Five
    // elements take three passes: pairs, then 4 + 1, then all 5. Indexes are bounded by mid and hi
    // and not by the comparison's answers, so contradictory answers can't run off the end as they
    // could with std::sort.
    if (v.size() < 2) return;
    std::vector<T> tmp(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            // Both bounds are cut to the size, so a last run without a partner has mid == hi and
            // is just copied.
            std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            // The right element goes first only when it is strictly before the left one. Equal
            // elements therefore keep their order, which makes the sort stable.
            std::size_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi) tmp[k++] = before(v[b], v[a]) ? v[b++] : v[a++];
            while (a < mid) tmp[k++] = v[a++];
            while (b < hi) tmp[k++] = v[b++];
        }
        // Each pass has written every slot of tmp, so the swap hands over a complete vector and
        // the old one becomes the next scratch space.
        v.swap(tmp);
    }
}

} // namespace

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl() {
    // The widget goes while this object is still a whole CListCtrl: the host holds a plain pointer
    // to it, and OnWidgetDestroyed would no longer reach this class from the base destructor.
    DestroyWindow();
}

QWidget* CListCtrl::CreateControlWidget(QWidget* parent, const res::DlgItem& item) {
    auto* host = new ListHost(this, parent);
    // Hidden before SyncHeader, so that the layout gives the header no height.
    if (item.style & LVS_NOCOLUMNHEADER) host->Header()->hide();
    m_pHeaderView = host->Header();
    m_pHeader->BindToList(this, m_pHeaderView);
    SyncHeader();
    return host;
}

void CListCtrl::OnWidgetDestroyed() {
    // SetColumnFormat, SetColumnImage and UseHeaderCtrl test this pointer before using the view,
    // so it must not outlive the widget.
    m_pHeaderView = nullptr;
}

// The caller keeps ownership, and the header must live as long as the list uses it. Null or the
// current header changes nothing. Before the widget exists only the pointer changes, and
// CreateControlWidget does the binding.
void CListCtrl::UseHeaderCtrl(CHeaderCtrl* header) {
    if (!header || header == m_pHeader) return;
    m_pHeader->Unbind();
    m_pHeader = header;
    if (m_pHeaderView) m_pHeader->BindToList(this, m_pHeaderView);
}

// Pushes the stored columns into the header view. The section count comes first, since
// resizeSection needs the section to exist; layout and scroll ranges follow because they depend on
// the header's height and total length.
void CListCtrl::SyncHeader() {
    ListHost* host = Host(m_pWidget);
    if (!host) return;
    ListHeaderView* h = host->Header();
    h->SetColumnCount(GetColumnCount());
    for (int c = 0; c < GetColumnCount(); ++c) h->resizeSection(c, m_columns[static_cast<size_t>(c)].width);
    host->LayoutHeader();
    UpdateScrollBars();
    h->viewport()->update();
    host->viewport()->update();
}

void CListCtrl::UpdateScrollBars() {
    ListHost* host = Host(m_pWidget);
    if (!host) return;
    QWidget* vp = host->viewport();
    // The range is what doesn't fit: 30 rows of 20 make 600, and a viewport 250 high gives 0..350.
    // It is 0..0 when everything fits. Qt pulls the current value into the new range, so deleting
    // rows can't leave the view scrolled past the end.
    const int contentH = GetItemCount() * m_nRowHeight;
    host->verticalScrollBar()->setRange(0, std::max(0, contentH - vp->height()));
    host->verticalScrollBar()->setPageStep(std::max(1, vp->height()));
    host->verticalScrollBar()->setSingleStep(m_nRowHeight);
    // The header's length is the sum of its current section sizes, so it follows a drag of a
    // divider at once.
    const int contentW = host->Header()->length();
    host->horizontalScrollBar()->setRange(0, std::max(0, contentW - vp->width()));
    host->horizontalScrollBar()->setPageStep(std::max(1, vp->width()));
}

// ---- columns ----

int CListCtrl::InsertColumn(int col, std::wstring_view title, int format, int width, int) {
    // A negative index is refused with -1, and one beyond the end appends: with three columns,
    // index 10 becomes 3. The returned value is the index actually used. A negative width stands
    // for 100, and the last argument is ignored.
    if (col < 0) return -1;
    col = std::min(col, GetColumnCount());
    Column c;
    c.title = std::wstring(title);
    c.format = format;
    c.width = width < 0 ? 100 : width;
    m_columns.insert(m_columns.begin() + col, c);
    // Each row gets an empty cell at the same index, so a sub-item number keeps meaning the same
    // column in m_columns and in the rows. Columns from col on move up by one.
    for (Row& r : m_rows) {
        r.texts.insert(r.texts.begin() + col, std::wstring());
        r.images.insert(r.images.begin() + col, -1);
    }
    if (ListHost* host = Host(m_pWidget)) {
        // New sections join at the end of the display order, as the platform list does.
        host->Header()->SetColumnCount(GetColumnCount());
    }
    SyncHeader();
    return col;
}

BOOL CListCtrl::DeleteColumn(int col) {
    if (col < 0 || col >= GetColumnCount()) return FALSE;
    m_columns.erase(m_columns.begin() + col);
    // The rows lose the same cell as the column list, otherwise the later columns would show their
    // neighbour's text.
    for (Row& r : m_rows) {
        r.texts.erase(r.texts.begin() + col);
        r.images.erase(r.images.begin() + col);
    }
    if (ListHost* host = Host(m_pWidget)) host->Header()->SetColumnCount(GetColumnCount());
    SyncHeader();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[static_cast<size_t>(col)].width : 0;
}

BOOL CListCtrl::SetColumnWidth(int col, int width) {
    if (col < 0 || col >= GetColumnCount()) return FALSE;
    // A negative width counts as 0.
    m_columns[static_cast<size_t>(col)].width = std::max(0, width);
    SyncHeader();
    return TRUE;
}

std::wstring CListCtrl::GetColumnTitle(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[static_cast<size_t>(col)].title : std::wstring();
}

int CListCtrl::ColumnFormat(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[static_cast<size_t>(col)].format : 0;
}

void CListCtrl::SetColumnFormat(int col, int format) {
    if (col < 0 || col >= GetColumnCount()) return;
    m_columns[static_cast<size_t>(col)].format = format;
    if (m_pHeaderView) m_pHeaderView->update();
}

int CListCtrl::ColumnImage(int col) const {
    return col >= 0 && col < GetColumnCount() ? m_columns[static_cast<size_t>(col)].image : -1;
}

void CListCtrl::SetColumnImage(int col, int image) {
    if (col < 0 || col >= GetColumnCount()) return;
    m_columns[static_cast<size_t>(col)].image = image;
    if (m_pHeaderView) m_pHeaderView->update();
}

// Storage index to display position; ColumnAtVisual is the inverse. With columns shown as 2, 0, 1,
// VisualIndex(2) is 0 and ColumnAtVisual(0) is 2. Without a widget both orders are the same.
int CListCtrl::VisualIndex(int column) const {
    ListHost* host = Host(m_pWidget);
    if (column < 0 || column >= GetColumnCount()) return -1;
    return host ? host->Header()->visualIndex(column) : column;
}

int CListCtrl::ColumnAtVisual(int visual) const {
    ListHost* host = Host(m_pWidget);
    if (visual < 0 || visual >= GetColumnCount()) return -1;
    return host ? host->Header()->logicalIndex(visual) : visual;
}

BOOL CListCtrl::GetColumnOrderArray(int* order, int count) const {
    // The count must match exactly; a shorter or longer array is refused and left untouched.
    if (!order || count != GetColumnCount()) return FALSE;
    for (int v = 0; v < count; ++v) order[v] = ColumnAtVisual(v);
    return TRUE;
}

BOOL CListCtrl::SetColumnOrderArray(int count, const int* order) {
    ListHost* host = Host(m_pWidget);
    if (!host || !order || count != GetColumnCount()) return FALSE;
    // Blocked signals keep these moves from reaching OnHeaderMoved, which would report each one as
    // a drag by the user. They also make the repaint below necessary.
    QSignalBlocker block(host->Header());
    // Positions are filled from the left. For an order of 2, 0, 1 over 0, 1, 2, the first step
    // moves column 2 from position 2 to 0, which already yields 2, 0, 1, and the other steps find
    // nothing to do. An index the header doesn't know gives a negative position and is passed
    // over.
    for (int v = 0; v < count; ++v) {
        int from = host->Header()->visualIndex(order[v]);
        if (from >= 0 && from != v) host->Header()->moveSection(from, v);
    }
    host->viewport()->update();
    return TRUE;
}

// Runs after the view has moved the section. The list sends itself HDN_ENDDRAG with the new
// position, and a nonzero answer refuses the move. The structures are locals, so a handler may use
// them only during the call.
void CListCtrl::OnHeaderMoved(int column, int oldVisual, int newVisual) {
    NMHEADERW nm;
    HDITEMW item;
    item.mask = HDI_ORDER;
    item.iOrder = newVisual;
    nm.hdr = {m_pHeader, 0, HDN_ENDDRAG};
    nm.iItem = column;
    nm.pitem = &item;
    LRESULT refused = SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    ListHost* host = Host(m_pWidget);
    if (refused && host) {
        QSignalBlocker block(host->Header());
        // The opposite move restores the old order: a drag from 0 to 2 is undone by moving 2 to 0.
        // Signals are blocked so that the undo isn't announced as another drag.
        host->Header()->moveSection(newVisual, oldVisual);
    }
    if (host) host->viewport()->update();
}

void CListCtrl::OnHeaderClicked(int column) {
    NMLISTVIEW nm;
    nm.hdr = {this, m_nID, LVN_COLUMNCLICK};
    nm.iSubItem = column;
    // A list without a parent gets the column click itself. iItem stays -1, since no row is
    // involved.
    CWnd* target = m_pParent ? m_pParent : this;
    target->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
}

// ---- rows ----

int CListCtrl::InsertItem(int row, std::wstring_view text) { return InsertItem(row, text, -1); }

int CListCtrl::InsertItem(int row, std::wstring_view text, int image) {
    LVITEMW item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    // The view need not end in a null character, but pszText is read as a C string, so a
    // terminated copy is made. It lives until the call below has stored the text.
    std::wstring t(text);
    item.pszText = t.c_str();
    item.iImage = image;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEMW* item) {
    // A new row is described through its first cell, so another sub-item is refused, as is a
    // negative row. An index past the end appends: with 3 rows, index 100 returns 3.
    if (!item || item->iSubItem != 0 || item->iItem < 0) return -1;
    int row = std::min(item->iItem, GetItemCount());
    Row r;
    // At least one cell, even before the first column exists, because texts[0] and images[0] are
    // written below.
    const size_t cols = std::max<size_t>(m_columns.size(), 1);
    r.texts.assign(cols, std::wstring());
    r.images.assign(cols, -1);
    if ((item->mask & LVIF_TEXT) && item->pszText) r.texts[0] = item->pszText;
    if (item->mask & LVIF_IMAGE) r.images[0] = item->iImage;
    if (item->mask & LVIF_PARAM) r.data = item->lParam;
    // Only bits named in stateMask count, so a state without a mask leaves the row unselected. The
    // focus isn't taken from other rows here, unlike in SetItemState.
    if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask;
    m_rows.insert(m_rows.begin() + row, std::move(r));
    UpdateScrollBars();
    if (m_pWidget) static_cast<QAbstractScrollArea*>(m_pWidget.data())->viewport()->update();
    return row;
}

BOOL CListCtrl::DeleteItem(int row) {
    if (!ValidRow(row)) return FALSE;
    m_rows.erase(m_rows.begin() + row);
    UpdateScrollBars();
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    m_rows.clear();
    // The anchor is a row index, so it means nothing once the rows are gone; -1 lets the next
    // Shift selection find a new start.
    m_nAnchor = -1;
    UpdateScrollBars();
    if (ListHost* host = Host(m_pWidget)) host->viewport()->update();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int row, int subItem, std::wstring_view text) {
    if (!ValidRow(row) || subItem < 0 || subItem >= static_cast<int>(m_rows[static_cast<size_t>(row)].texts.size())) return FALSE;
    m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(subItem)] = std::wstring(text);
    Update(row);
    return TRUE;
}

CString CListCtrl::GetItemText(int row, int subItem) const {
    if (!ValidRow(row) || subItem < 0 || subItem >= static_cast<int>(m_rows[static_cast<size_t>(row)].texts.size())) return CString();
    return CString(m_rows[static_cast<size_t>(row)].texts[static_cast<size_t>(subItem)]);
}

BOOL CListCtrl::SetItemData(int row, LPARAM data) {
    if (!ValidRow(row)) return FALSE;
    m_rows[static_cast<size_t>(row)].data = data;
    return TRUE;
}

// 0 is also the result for a row that doesn't exist, so it can't be told from stored data of 0.
LPARAM CListCtrl::GetItemData(int row) const { return ValidRow(row) ? m_rows[static_cast<size_t>(row)].data : 0; }

BOOL CListCtrl::SetItemImage(int row, int subItem, int image) {
    if (!ValidRow(row) || subItem < 0 || subItem >= static_cast<int>(m_rows[static_cast<size_t>(row)].images.size())) return FALSE;
    m_rows[static_cast<size_t>(row)].images[static_cast<size_t>(subItem)] = image;
    Update(row);
    return TRUE;
}

int CListCtrl::GetItemImage(int row, int subItem) const {
    if (!ValidRow(row) || subItem < 0 || subItem >= static_cast<int>(m_rows[static_cast<size_t>(row)].images.size())) return -1;
    return m_rows[static_cast<size_t>(row)].images[static_cast<size_t>(subItem)];
}

// The parts are applied in order, and a refused text or image returns FALSE before the data and
// state are touched. A null text clears the cell. Data and state belong to the whole row, whatever
// iSubItem says.
BOOL CListCtrl::SetItem(const LVITEMW* item) {
    if (!item || !ValidRow(item->iItem)) return FALSE;
    if ((item->mask & LVIF_TEXT) && !SetItemText(item->iItem, item->iSubItem, item->pszText ? item->pszText : L"")) return FALSE;
    if ((item->mask & LVIF_IMAGE) && !SetItemImage(item->iItem, item->iSubItem, item->iImage)) return FALSE;
    if (item->mask & LVIF_PARAM) SetItemData(item->iItem, item->lParam);
    if (item->mask & LVIF_STATE) SetItemState(item->iItem, item->state, item->stateMask);
    return TRUE;
}

BOOL CListCtrl::GetItem(LVITEMW* item) const {
    if (!item || !ValidRow(item->iItem)) return FALSE;
    const Row& r = m_rows[static_cast<size_t>(item->iItem)];
    if (item->iSubItem < 0 || item->iSubItem >= static_cast<int>(r.images.size())) return FALSE;
    if (item->mask & LVIF_IMAGE) item->iImage = r.images[static_cast<size_t>(item->iSubItem)];
    if (item->mask & LVIF_PARAM) item->lParam = r.data;
    if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
    // The pointer leads into the row's own string; no buffer of the caller is filled. It must be
    // used before that text changes or rows are inserted, removed or sorted.
    if (item->mask & LVIF_TEXT) item->pszText = r.texts[static_cast<size_t>(item->iSubItem)].c_str();
    return TRUE;
}

BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask) {
    // Row -1 means every row. Since the focus can sit on one row only, setting it this way leaves
    // it on the last.
    if (row == -1) {
        for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, state, mask);
        return TRUE;
    }
    if (!ValidRow(row)) return FALSE;
    Row& r = m_rows[static_cast<size_t>(row)];
    // Setting the focus takes it from all rows first, this one included; the next statement gives
    // it back here. Clearing the focus touches no other row.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        for (Row& other : m_rows) other.state &= ~LVIS_FOCUSED;
    // Bits outside the mask survive. A row with state 3 (focused and selected), called with state
    // 0 and mask LVIS_SELECTED (2), ends at 1: still focused.
    r.state = (r.state & ~mask) | (state & mask);
    if (ListHost* host = Host(m_pWidget)) host->viewport()->update();
    return TRUE;
}

UINT CListCtrl::GetItemState(int row, UINT mask) const { return ValidRow(row) ? m_rows[static_cast<size_t>(row)].state & mask : 0; }

UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.state & LVIS_SELECTED; }));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].state & LVIS_SELECTED) return PositionFromIndex(i);
    return nullptr;
}

// Returns the row held in pos and moves pos on to the next selected row, or to null after the
// last. With rows 1 and 4 selected, the calls return 1 and then 4. A position is just a row index,
// so inserting, deleting or sorting rows during the walk makes it point elsewhere.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
    if (!pos) return -1;
    // Taken out before pos is cleared, since the search starts from it and it is also the result.
    size_t i = IndexFromPosition(pos);
    pos = nullptr;
    for (size_t j = i + 1; j < m_rows.size(); ++j)
        if (m_rows[j].state & LVIS_SELECTED) {
            pos = PositionFromIndex(j);
            break;
        }
    return static_cast<int>(i);
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, LPARAM data) {
    if (!compare) return FALSE;
    // The comparison sees just the two rows' data values and the caller's argument, so rows need
    // their data set beforehand. Whole rows move, so texts, images and selection travel with them.
    SafeMergeSort(m_rows, [&](const Row& a, const Row& b) { return compare(a.data, b.data, data) < 0; });
    Invalidate();
    if (ListHost* host = Host(m_pWidget)) host->viewport()->update();
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int row, BOOL) {
    ListHost* host = Host(m_pWidget);
    if (!host || !ValidRow(row)) return FALSE;
    QScrollBar* v = host->verticalScrollBar();
    // Scrolls no further than needed: a row above the view goes to the top edge, one below it to
    // the bottom edge. Row 30 at height 20 ends at 620, so a viewport 250 high scrolls to 370. A
    // visible row causes no scrolling.
    int top = row * m_nRowHeight, bottom = top + m_nRowHeight;
    if (top < v->value()) v->setValue(top);
    else if (bottom > v->value() + host->viewport()->height()) v->setValue(bottom - host->viewport()->height());
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int, int) {
    // The row range is ignored and the whole viewport is marked. Qt gathers such requests into one
    // later paint, so calling this for each changed cell in a loop stays cheap.
    if (ListHost* host = Host(m_pWidget)) host->viewport()->update();
    return TRUE;
}

BOOL CListCtrl::Update(int) { return RedrawItems(0, 0); }

int CListCtrl::GetTopIndex() const {
    ListHost* host = Host(m_pWidget);
    // A row that is partly scrolled off still counts as the top one: a scroll value of 30 at
    // height 20 gives row 1.
    return host ? host->verticalScrollBar()->value() / std::max(m_nRowHeight, 1) : 0;
}

// ---- geometry ----

int CListCtrl::GetHeaderHeight() const {
    ListHost* host = Host(m_pWidget);
    // Measured as the viewport's top edge, so it includes the frame above the header and is the
    // client y where the rows begin.
    return host ? host->viewport()->geometry().top() : 0;
}

// In viewport coordinates, without checking the row. Row 5 at height 20 with a scroll value of 30
// starts at 70; a row above the view gets a negative top. The width covers at least the viewport,
// so a selection fills the space right of the last column.
QRect CListCtrl::RowRect(int row) const {
    ListHost* host = Host(m_pWidget);
    const int top = row * m_nRowHeight - (host ? host->verticalScrollBar()->value() : 0);
    const int left = host ? -host->horizontalScrollBar()->value() : 0;
    const int width = host ? std::max(host->Header()->length(), host->viewport()->width()) : 0;
    return QRect(left, top, width, m_nRowHeight);
}

int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
    LVHITTESTINFO info;
    info.pt = pt;
    int row = SubItemHitTest(&info);
    if (flags) *flags = info.flags;
    return row;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    ListHost* host = Host(m_pWidget);
    if (!info) return -1;
    // Reset before any test, so that a miss leaves no row or column from the caller's earlier
    // query.
    info->iItem = info->iSubItem = -1;
    info->flags = LVHT_NOWHERE;
    if (!host) return -1;
    // From client to viewport coordinates. A point on the header gets a negative y and hits no
    // row.
    QPoint vp = QPoint(info->pt.x, info->pt.y) - host->viewport()->geometry().topLeft();
    if (vp.y() < 0 || vp.x() < 0 || vp.x() >= host->viewport()->width()) return -1;
    // Viewport y 45 with a scroll value of 30 is content y 75, which is row 3 at height 20.
    int row = (vp.y() + host->verticalScrollBar()->value()) / std::max(m_nRowHeight, 1);
    if (row >= GetItemCount()) return -1;
    // The header adds its own scroll offset and knows the display order, so this gives the storage
    // index. It is negative right of the last column, and such a point counts as a miss even
    // beside an existing row.
    int col = host->Header()->logicalIndexAt(vp.x());
    if (col < 0) return -1;
    info->iItem = row;
    info->iSubItem = col;
    info->flags = LVHT_ONITEM;
    return row;
}

BOOL CListCtrl::GetItemRect(int row, CRect* rect, UINT) const {
    if (!rect || !ValidRow(row) || !m_pWidget) return FALSE;
    // The part code is ignored and the whole row returned. CRect's right and bottom lie one past
    // the last pixel while QRect's lie on it, hence left plus width rather than right().
    QRect r = RowRect(row).translated(Host(m_pWidget)->viewport()->geometry().topLeft());
    *rect = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int row, int subItem, UINT code, CRect& rect) const {
    ListHost* host = Host(m_pWidget);
    if (!host || !ValidRow(row) || subItem < 0 || subItem >= GetColumnCount()) return FALSE;
    // The bounds of sub-item 0 are the whole row, as in the platform list. For the first cell
    // alone, ask with LVIR_LABEL, as DrawItem does.
    if (subItem == 0 && code == LVIR_BOUNDS) return GetItemRect(row, &rect, code);
    QRect r = RowRect(row);
    QPoint off = host->viewport()->geometry().topLeft();
    int x = host->Header()->sectionViewportPosition(subItem);
    rect = CRect(x + off.x(), r.top() + off.y(), x + off.x() + host->Header()->sectionSize(subItem), r.bottom() + 1 + off.y());
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    DWORD old = m_dwExStyle;
    // The new style replaces all the old bits, so a caller that wants to add one must combine it
    // with GetExtendedStyle.
    m_dwExStyle = style;
    if (ListHost* host = Host(m_pWidget)) {
        host->Header()->setSectionsMovable(style & LVS_EX_HEADERDRAGDROP);
        host->viewport()->update();
    }
    return old;
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    // Any kind other than LVSIL_NORMAL uses the small slot. The list keeps the pointer without
    // taking ownership, so the images must live as long as they are set.
    CImageList*& slot = kind == LVSIL_NORMAL ? m_pImageNormal : m_pImageSmall;
    CImageList* old = slot;
    slot = list;
    // Rows grow to fit the small images but never shrink here: images 24 high raise a height of 20
    // to 24, while 16 leaves it alone.
    if (list && list->GetImageSize().cy > m_nRowHeight && kind == LVSIL_SMALL) SetRowHeight(list->GetImageSize().cy);
    return old;
}

CImageList* CListCtrl::GetImageList(int kind) const { return kind == LVSIL_NORMAL ? m_pImageNormal : m_pImageSmall; }

void CListCtrl::SetRowHeight(int height) {
    // At least 1, as the height is a divisor in hit tests and painting.
    m_nRowHeight = std::max(height, 1);
    UpdateScrollBars();
    if (ListHost* host = Host(m_pWidget)) host->viewport()->update();
}

// ---- painting ----

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT draw) {
    // The default look of a row; a derived class overrides it for owner drawing. Coordinates are
    // client coordinates, which PaintRows maps to the viewport through the window origin.
    if (!draw || !draw->hDC) return;
    CDC* dc = draw->hDC;
    const int row = static_cast<int>(draw->itemID);
    const bool selected = draw->itemState & ODS_SELECTED;
    dc->FillSolidRect(draw->rcItem, selected ? RGB(204, 232, 255) : RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(30, 30, 30));
    // Cells are visited in display order, but text and image are fetched by storage index.
    // LVIR_LABEL keeps column 0 to its own cell, where LVIR_BOUNDS would give the full row.
    for (int v = 0; v < GetColumnCount(); ++v) {
        int col = ColumnAtVisual(v);
        CRect cell;
        if (!GetSubItemRect(row, col, LVIR_LABEL, cell)) continue;
        cell.DeflateRect(4, 0);
        int image = GetItemImage(row, col);
        // Column 0 may always show its image; the other columns need LVS_EX_SUBITEMIMAGES. The
        // text then starts after the image: in a cell at x 0 with a 16-pixel image, at 4 + 16 + 4
        // = 24.
        if (m_pImageSmall && image >= 0 && (col == 0 || (m_dwExStyle & LVS_EX_SUBITEMIMAGES))) {
            CSize s = m_pImageSmall->GetImageSize();
            m_pImageSmall->Draw(dc, image, CPoint(cell.left, cell.top + (cell.Height() - s.cy) / 2), ILD_TRANSPARENT);
            cell.left += s.cx + 4;
        }
        std::wstring text = GetItemText(row, col).str();
        dc->DrawText(text, &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    if (m_dwExStyle & LVS_EX_GRIDLINES) {
        // Drawn last, over the bottom pixel line of the row, so the background fill can't cover
        // it.
        CRect line(draw->rcItem.left, draw->rcItem.bottom - 1, draw->rcItem.right, draw->rcItem.bottom);
        dc->FillSolidRect(line, RGB(225, 230, 235));
    }
}

void CListCtrl::PaintRows(QPainter& painter, const QRect& area) {
    ListHost* host = Host(m_pWidget);
    if (!host) return;
    // White goes over the whole area first, since no DrawItem call covers the space below the last
    // row.
    painter.fillRect(area, Qt::white);
    painter.setFont(host->font());
    CDC dc;
    dc.AttachPainter(&painter, CRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1));
    const QPoint off = host->viewport()->geometry().topLeft();
    // Owner-drawing code works in client coordinates, but the painter starts at the viewport's
    // corner. With the viewport at (1, 25), client y 25 lands on painter y 0.
    dc.SetWindowOrg(off.x(), off.y());
    // Starts at the first row that touches the area and stops below at the first one past its
    // bottom, so the cost depends on the visible rows and not on the length of the list. With a
    // scroll value of 30, row 1 comes first and starts at -10.
    const int first = std::max(0, (area.top() + host->verticalScrollBar()->value()) / std::max(m_nRowHeight, 1));
    for (int row = first; row < GetItemCount(); ++row) {
        QRect r = RowRect(row);
        if (r.top() > area.bottom()) break;
        DRAWITEMSTRUCT d;
        d.CtlID = m_nID;
        d.itemID = static_cast<UINT>(row);
        // List state bits and draw state bits have different values, so they are translated rather
        // than copied.
        d.itemState = (GetItemState(row, LVIS_SELECTED) ? ODS_SELECTED : 0) | (GetItemState(row, LVIS_FOCUSED) ? ODS_FOCUS : 0);
        d.hwndItem = this;
        d.hDC = &dc;
        d.rcItem = CRect(r.left() + off.x(), r.top() + off.y(), r.left() + r.width() + off.x(), r.top() + r.height() + off.y());
        d.itemData = GetItemData(row);
        DrawItem(&d);
    }
    dc.DetachPainter();
}

// ---- default input ----

void CListCtrl::SelectOnly(int row) {
    // Both bits are written for every row, so the old selection and the old focus vanish in the
    // same pass. The row also becomes the anchor for a later Shift selection.
    for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, i == row ? (LVIS_SELECTED | LVIS_FOCUSED) : 0, LVIS_SELECTED | LVIS_FOCUSED);
    m_nAnchor = row;
}

void CListCtrl::NotifyClick(UINT code, int row, int subItem, const CPoint& pt) {
    NMLISTVIEW nm;
    nm.hdr = {this, m_nID, code};
    nm.iItem = row;
    nm.iSubItem = subItem;
    nm.ptAction = pt;
    // Only the parent hears of clicks; without one nothing is sent. The structure is a local and
    // is gone after the call.
    if (m_pParent) m_pParent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&nm));
}

void CListCtrl::DefaultMousePress(const CPoint& client, WPARAM flags, bool doubleClick) {
    if (m_pWidget) m_pWidget->setFocus(Qt::MouseFocusReason);
    LVHITTESTINFO info;
    info.pt = client;
    int row = SubItemHitTest(&info);
    if (row >= 0) {
        // Tested before Shift, so Ctrl with Shift acts as Ctrl alone. It toggles this row, keeps
        // the others and makes the row the anchor.
        if (flags & MK_CONTROL) {
            bool sel = GetItemState(row, LVIS_SELECTED);
            SetItemState(row, (sel ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_nAnchor = row;
        } else if ((flags & MK_SHIFT) && m_nAnchor >= 0) {
            // The range from the anchor to the row replaces the selection, and the anchor stays.
            // With anchor 2, a Shift click on 5 selects 2..5 and a further one on 0 selects 0..2.
            // The focus is outside this mask and is moved separately.
            for (int i = 0; i < GetItemCount(); ++i)
                SetItemState(i, (i >= std::min(m_nAnchor, row) && i <= std::max(m_nAnchor, row)) ? LVIS_SELECTED : 0, LVIS_SELECTED);
            SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
            SelectOnly(row);
        }
    }
    // Sent after the selection has changed, so a handler reads the new state. A click that hits no
    // row leaves the selection alone and is still reported, with row -1.
    NotifyClick(doubleClick ? NM_DBLCLK : NM_CLICK, row, info.iSubItem, client);
}

void CListCtrl::DefaultKeyDown(UINT vk, bool shift) {
    // An empty list has no row to move to; End would otherwise give -1.
    if (GetItemCount() == 0) return;
    int focus = -1;
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemState(i, LVIS_FOCUSED)) focus = i;
    // Without a focused row, focus is -1 and both Up and Down lead to row 0. Movement stops at the
    // first and last row, and other keys leave before any state changes.
    int next = focus;
    if (vk == VK_UP) next = std::max(0, focus - 1);
    else if (vk == VK_DOWN) next = std::min(GetItemCount() - 1, focus + 1);
    else if (vk == VK_HOME) next = 0;
    else if (vk == VK_END) next = GetItemCount() - 1;
    else return;
    // Without a click that set the anchor (a program selected the rows), the focused row is it.
    if (shift && m_nAnchor < 0) m_nAnchor = focus;
    // The anchor can still be -1 here if no row had the focus; the key then selects a single row,
    // which becomes the anchor. With anchor 3 in a list of 10, Shift+End selects 3..9.
    if (shift && m_nAnchor >= 0) {
        for (int i = 0; i < GetItemCount(); ++i)
            SetItemState(i, (i >= std::min(m_nAnchor, next) && i <= std::max(m_nAnchor, next)) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        SetItemState(next, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(next);
    }
    EnsureVisible(next, FALSE);
}
