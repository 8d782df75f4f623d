/*
 * Shows a small legend window near the mouse once it has rested inside the tool's rectangle for
 * the initial delay. RelayEvent takes in the tool's messages: a move to a new point restarts a
 * single-shot timer, whose timeout calls ShowAt with the cursor position. ShowAt can ask the tool
 * for leave first, then rebuilds the popup's rows from the captions and image lists. Nothing shows
 * until Create has made the popup and AddTool has named the tool.
 */
#include "platform/widgetkit/CxToolTip.h"

#include "platform/gdi/CDC.h"

#include <QCursor>
#include <QPainter>
#include <QWidget>

namespace {

class LegendPopup : public QWidget {
public:
    // The ToolTip flag makes this a top-level window although it has an owner, so ShowAt moves it
    // in screen coordinates.
    explicit LegendPopup(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {}
    // The images are borrowed, so they must outlive the rows that point to them.
    std::vector<std::pair<const QImage*, QString>> rows;

    QSize sizeHint() const override {
        QFontMetrics fm(font());
        int w = 0;
        // The widest row sets the width: an image 16 wide and a text 60 wide need 16 + 8 + 60 =
        // 84, with margins 104. Three rows are 3 * 24 + 12 = 84 high.
        for (auto& [img, text] : rows) w = std::max(w, (img ? img->width() + 8 : 0) + fm.horizontalAdvance(text));
        return QSize(w + 20, static_cast<int>(rows.size()) * 24 + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255));
        p.setPen(QColor(193, 206, 214));
        // A one-pixel pen draws one pixel beyond the rectangle's size, so without the -1 the right
        // and bottom lines would fall outside the window.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setPen(QColor(51, 51, 51));
        int y = 6;
        for (auto& [img, text] : rows) {
            int x = 10;
            if (img) {
                p.drawImage(QPoint(x, y + (24 - img->height()) / 2), *img);
                x += img->width() + 8;
            }
            p.drawText(QRect(x, y, width() - x - 6, 24), Qt::AlignVCenter | Qt::AlignLeft, text);
            y += 24;
        }
    }
};

} // namespace

CxToolTip::CxToolTip() {
    m_delay.setSingleShot(true);
    QObject::connect(&m_delay, &QTimer::timeout, [this] {
        QPoint g = QCursor::pos();
        ShowAt(CPoint(g.x(), g.y()));
    });
}

CxToolTip::~CxToolTip() { DestroyWindow(); }

BOOL CxToolTip::Create(CWnd* parent, BOOL) {
    // Fails when there is already a popup, or no parent widget to own one.
    if (m_pWidget || !parent || !parent->Widget()) return FALSE;
    auto* popup = new LegendPopup(parent->Widget());
    AttachWidget(popup, parent, 0, 0);
    return TRUE;
}

void CxToolTip::SetDelayTime(DWORD kind, UINT ms) {
    if (kind == 3) m_nInitialDelay = ms;
}

void CxToolTip::SetImageList(CImageList* pairs, CImageList* singles) {
    m_pPairs = pairs;
    m_pSingles = singles;
}

// There is one tool at a time, and a new one replaces the last. An empty rectangle stands for the
// tool's whole client area, read afresh when the mouse moves.
void CxToolTip::AddTool(CWnd* tool, const CRect& rect) {
    m_pTool = tool;
    m_rcTool = rect;
}

void CxToolTip::AddCaptions(std::wstring_view caption) { m_captions.emplace_back(caption); }

bool CxToolTip::IsShown() const { return m_pWidget && m_pWidget->isVisible(); }

void CxToolTip::RelayEvent(UIMSG* msg) {
    if (!msg || !m_pTool || msg->hwnd != m_pTool) return;
    if (msg->message == WM_MOUSEMOVE) {
        CPoint p(GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam));
        // A repeated move at the same point must not restart the delay or hide the tip. When
        // neither is active, as after a click, the same point may start the delay again.
        if (p == m_lastPoint && (IsShown() || m_delay.isActive())) return;
        m_lastPoint = p;
        // Hide also stops the timer, so it has to come before the start below.
        Hide();
        CRect tool = m_rcTool;
        if (tool.IsRectEmpty()) m_pTool->GetClientRect(&tool);
        if (tool.PtInRect(p)) m_delay.start(static_cast<int>(m_nInitialDelay));
    } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_MOUSELEAVE || msg->message == WM_KEYDOWN) {
        Hide();
    }
}

void CxToolTip::ShowAt(CPoint screen) {
    // LegendPopup has no Q_OBJECT macro, which qobject_cast needs. The result is null before
    // Create.
    auto* popup = dynamic_cast<LegendPopup*>(m_pWidget.data());
    if (!popup || !m_pTool) return;
    if (m_bNotify) {
        NM_TOOLTIP_DISPLAY query;
        query.hdr = {this, 0, UDM_TOOLTIP_DISPLAY};
        CPoint pt = screen;
        // The tool gets a pointer to a local copy: it must not keep it, and changing the point
        // does not move the tip.
        query.pt = &pt;
        if (m_pTool->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&query)) != 1) {
            Hide();
            return;
        }
    }
    // The legend: the two-dot image of both discoveries, then the one-dot images.
    const QImage* images[] = {m_pPairs ? m_pPairs->Image(3) : nullptr, m_pSingles ? m_pSingles->Image(3) : nullptr,
                              m_pSingles ? m_pSingles->Image(2) : nullptr, m_pSingles ? m_pSingles->Image(1) : nullptr};
    // Caption i takes images[i]; the fifth and later captions have no image.
    popup->rows.clear();
    for (size_t i = 0; i < m_captions.size(); ++i)
        popup->rows.emplace_back(i < 4 ? images[i] : nullptr, QString::fromStdWString(m_captions[i]));
    // The font has to be set before the resize, because sizeHint measures the captions with it.
    if (m_pTool->Widget()) popup->setFont(m_pTool->Widget()->font());
    popup->resize(popup->sizeHint());
    popup->move(screen.x + 12, screen.y + 16);
    popup->show();
    // show does nothing for a popup that is already visible, so changed rows need their own
    // repaint request.
    popup->update();
}

void CxToolTip::Hide() {
    m_delay.stop();
    if (m_pWidget) m_pWidget->hide();
}
