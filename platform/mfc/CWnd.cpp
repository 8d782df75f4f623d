/*
 * Maps the Win32 window model onto Qt widgets. AttachWidget ties a CWnd to its widget, message
 * queue and timer pump, and ReleaseWidget undoes this whether the CWnd or Qt ends the widget
 * first. Messages pass through WindowProc or DispatchFromQt to OnWndMsg, which searches the
 * message maps; what no handler takes ends in DefWindowProc. Handlers can destroy the window, so
 * several methods test m_pWidget again after a dispatch. Resizes end in NotifySized, which
 * compares the size with the last one handled.
 */
#include "platform/mfc/CWnd.h"

#include "platform/mfc/AfxUi.h"
#include "platform/mfc/WndHost.h"
#include "platform/mfc/UiMessageQueue.h"
#include "platform/mfc/WndPump.h"
#include "res/DialogTemplate.h"
#include "res/ResourceTable.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// The dynamic property by which FromWidget and OfWidget get from a Qt object to its CWnd.
// ReleaseWidget removes it.
const char kWndProperty[] = "tulCWnd";
constexpr qint64 kExposeWaitMs = 1000;

// UI thread only.
std::vector<CWnd*> g_topLevels;

// Searches a class's own entries before those of its base, so a derived handler wins. Without
// matchControl only the message number counts. With it the code must match too, and id 0 accepts
// an entry whatever its id range, which the reflected messages use. A table must end with an entry
// whose nMessage is 0.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT msg, UINT code, UINT id, bool matchControl) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nMessage; ++e) {
            if (e->nMessage != msg) continue;
            if (!matchControl) return e;
            if (e->nCode == code && (id == 0 || (id >= e->nID && id <= e->nLastID))) return e;
        }
    return nullptr;
}

} // namespace

CWnd::CWnd() = default;

// Virtual calls made from here resolve to CWnd, so a derived class's message map no longer sees
// this WM_DESTROY; a class that needs it has to destroy its window earlier.
CWnd::~CWnd() {
    DestroyWindow();
    ReleaseWidget();
}

// The root of the map chain: no entries and no base, so a search ends here.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// ---- posted and sent messages ----

bool CWnd::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    return UiMessageQueue::Instance().Post(this, {msg, wParam, lParam});
}

LRESULT CWnd::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    // On the UI thread the handler runs at once, inside the caller's stack. Without a widget no
    // handler runs and the result is 0.
    if (AfxIsUiThread()) return m_pWidget ? WindowProc(msg, wParam, lParam) : 0;
    return UiMessageQueue::Instance().SendFromThread(this, {msg, wParam, lParam});
}

std::vector<PostedMessage> CWnd::RemovePostedMessages(UINT first, UINT last) {
    return UiMessageQueue::Instance().Remove(this, first, last);
}

BOOL CWnd::PeekMessage(PostedMessage* out, UINT first, UINT last, bool remove) {
    return UiMessageQueue::Instance().Peek(this, out, first, last, remove) ? TRUE : FALSE;
}

std::size_t CWnd::GetPostedCount() const { return UiMessageQueue::Instance().Count(this); }

// ---- timers ----

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
    if (!AfxIsUiThread()) {
        UINT_PTR r = 0;
        // r is filled by reference, so this relies on the call having run before AfxRunOnUiThread
        // returns.
        AfxRunOnUiThread([&] { r = SetTimer(id, elapseMs); });
        return r;
    }
    if (!m_pPump) return 0;
    // Setting an id again replaces its timer. Otherwise the old Qt timer would run on with no
    // entry left to stop it by.
    KillTimer(id);
    // An interval of 0 becomes 1 ms.
    int qtId = m_pPump->startTimer(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    if (qtId == 0) return 0;
    m_timers[id] = qtId;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    if (!AfxIsUiThread()) {
        BOOL r = FALSE;
        AfxRunOnUiThread([&] { r = KillTimer(id); });
        return r;
    }
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return FALSE;
    if (m_pPump) m_pPump->killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

void CWnd::KillAllTimers() {
    if (m_pPump)
        for (auto& [id, qtId] : m_timers) m_pPump->killTimer(qtId);
    m_timers.clear();
}

void CWnd::DispatchTimer(int qtTimerId) {
    // An ended modal loop runs no timer either; the timer fires again later.
    if (UiMessageQueue::Instance().Held()) return;
    for (auto& [id, qtId] : m_timers)
        if (qtId == qtTimerId) {
            // The id is copied and the loop is left right after the call, since the handler may
            // set or kill timers and so change m_timers.
            UINT_PTR ours = id;
            WindowProc(WM_TIMER, ours, 0);
            return;
        }
}

// ---- dispatch ----

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return DispatchFromQt(msg, wParam, lParam, {});
}

// Makes the message the current one while its handlers run, so that Default and DefWindowProc find
// its arguments and Qt's own handling. The messages form a stack because a handler may send
// others. Just a pointer to qtDefault is kept, so the function must live until this returns.
LRESULT CWnd::DispatchFromQt(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()>& qtDefault) {
    m_current.push_back({msg, wParam, lParam, qtDefault ? &qtDefault : nullptr, false});
    LRESULT r = 0;
    if (!OnWndMsg(msg, wParam, lParam, &r)) r = DefWindowProc(msg, wParam, lParam);
    m_current.pop_back();
    return r;
}

// TRUE means handled and keeps DispatchFromQt from calling DefWindowProc. Commands and
// notifications have their own routes and skip the plain search below. A handled command leaves
// the result at the 0 that DispatchFromQt started with.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_COMMAND) return OnCommand(wParam, lParam);
    if (msg == WM_NOTIFY) return OnNotify(wParam, lParam, result);
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), msg, 0, 0, false)) {
        *result = e->pfn(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // lParam is the CWnd of the sending control, or 0. The control's own reflected handler comes
    // first, and where one exists the parent's handler does not run.
    if (auto* child = reinterpret_cast<CWnd*>(lParam)) {
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(child->GetMessageMap(), WM_REFLECT_BASE + WM_COMMAND, code, 0, true)) {
            e->pfn(child, wParam, lParam);
            return TRUE;
        }
    }
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, code, id, true)) {
        e->pfn(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// Follows the order of OnCommand, but takes id and code from the header and hands the handler's
// result back. hwndFrom must be null or point to a live object, because dynamic_cast reads it.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    if (auto* child = dynamic_cast<CWnd*>(hdr->hwndFrom)) {
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(child->GetMessageMap(), WM_REFLECT_BASE + WM_NOTIFY, hdr->code, 0, true)) {
            *result = e->pfn(child, 0, lParam);
            return TRUE;
        }
    }
    if (const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, hdr->code, static_cast<UINT>(hdr->idFrom), true)) {
        *result = e->pfn(this, 0, lParam);
        return TRUE;
    }
    return FALSE;
}

// Gives a handler the default treatment with the message's original arguments. Outside a dispatch
// it returns 0.
LRESULT CWnd::Default() {
    if (m_current.empty()) return 0;
    const CurrentMessage& c = m_current.back();
    return DefWindowProc(c.msg, c.wParam, c.lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Qt's own handling runs at most once for each dispatched message, and only when that message
    // is the innermost one. The flag is set before the call, so a nested default does not repeat
    // it.
    if (!m_current.empty()) {
        CurrentMessage& c = m_current.back();
        if (c.msg == msg && c.qtDefault && !c.defaultDone) {
            c.defaultDone = true;
            (*c.qtDefault)();
        }
    }
    switch (msg) {
    case WM_SETFONT:
        SetFont(reinterpret_cast<CFont*>(wParam), static_cast<BOOL>(lParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_pFont);
    case WM_SETTEXT:
        SetWindowText(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
        return TRUE;
    case WM_SETCURSOR:
        // A child asks its parent first; a window of its own (an owned dialog) asks nobody.
        return m_pParent && !IsTopLevel() ? m_pParent->SendMessage(WM_SETCURSOR, wParam, lParam) : FALSE;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are dropped: 0xF012 reaches SysCommand as 0xF010.
        return SysCommand(static_cast<UINT>(wParam & 0xFFF0));
    default:
        return 0;
    }
}

LRESULT CWnd::SysCommand(UINT command) {
    switch (command) {
    case SC_MINIMIZE: ShowWindow(SW_SHOWMINIMIZED); break;
    case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
    case SC_RESTORE: ShowWindow(SW_RESTORE); break;
    case SC_CLOSE: SendMessage(WM_CLOSE); break;
    default: break;
    }
    return 0;
}

BOOL CWnd::PreTranslateMessage(UIMSG*) { return FALSE; }

// ---- creation and destruction ----

CWnd* CWnd::FromWidget(const QObject* widget) {
    // Climbs the parents, so a widget inside a control leads to that control's CWnd. OfWidget
    // looks at the given object alone.
    for (const QObject* o = widget; o; o = o->parent()) {
        QVariant v = o->property(kWndProperty);
        if (v.isValid()) return static_cast<CWnd*>(v.value<void*>());
    }
    return nullptr;
}

CWnd* CWnd::OfWidget(const QObject* widget) {
    QVariant v = widget ? widget->property(kWndProperty) : QVariant();
    return v.isValid() ? static_cast<CWnd*>(v.value<void*>()) : nullptr;
}

void CWnd::AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style) {
    m_pWidget = widget;
    widget->setProperty(kWndProperty, QVariant::fromValue<void*>(this));
    m_pParent = parent;
    // A widget that is a window keeps its owner in m_pParent but is not listed among the owner's
    // children, so GetDlgItem does not find it there. It goes into g_topLevels instead.
    if (parent && !widget->isWindow()) parent->m_children.push_back(this);
    m_nID = id;
    m_dwStyle = style;
    if (widget->isWindow()) g_topLevels.push_back(this);
    m_pPump = new WndPump(this);
    // Covers the case where Qt deletes the widget first, for instance together with its parent
    // widget.
    m_destroyedConnection = QObject::connect(widget, &QObject::destroyed, [this] { ReleaseWidget(); });
    UiMessageQueue::Instance().Open(this);
}

// This is the live list, which changes as windows are attached or released. A caller that runs
// handlers while walking it needs a copy.
const std::vector<CWnd*>& CWnd::TopLevelWindows() { return g_topLevels; }

void CWnd::CloseQueue() { UiMessageQueue::Instance().Close(this); }

// Separates the CWnd from its widget without deleting the widget. It must stay harmless with
// nothing attached, since the destructor calls it again after DestroyWindow.
void CWnd::ReleaseWidget() {
    CloseQueue();
    // Without this, the delete in DestroyWindow would lead back here through the destroyed signal.
    QObject::disconnect(m_destroyedConnection);
    // Comes before the pump is dropped, because the Qt timers are stopped through it.
    KillAllTimers();
    if (m_pPump) {
        m_pPump->Detach();
        // Deleted later, as the pump may be in the middle of delivering the event that led here.
        m_pPump->deleteLater();
        m_pPump = nullptr;
    }
    if (m_pParent) std::erase(m_pParent->m_children, this);
    std::erase(g_topLevels, this);
    // With a null parent, a child's own release does not reach into the list of a window that is
    // gone.
    for (CWnd* child : m_children) child->m_pParent = nullptr;
    m_children.clear();
    m_pParent = nullptr;
    m_lastSize = QSize(-1, -1);
    m_lastFrame = QRect();
    m_pWindowDC.reset();
    if (m_pWidget) m_pWidget->setProperty(kWndProperty, QVariant());
    m_pWidget = nullptr;
    OnWidgetDestroyed();
}

// WM_DESTROY goes out while the widget is still attached, so handlers can still read from it. The
// pointer is fetched afterwards: if a handler already destroyed the window it is null, and
// deleting null does nothing. ReleaseWidget clears m_pWidget, hence the local copy. The CWnd
// object itself must survive the handler.
BOOL CWnd::DestroyWindow() {
    if (!m_pWidget) return FALSE;
    WindowProc(WM_DESTROY, 0, 0);
    QWidget* w = m_pWidget;
    ReleaseWidget();
    delete w;
    return TRUE;
}

// Replaces the placeholder control of a dialog with this CWnd's own widget, taking over geometry,
// font, enabled state, visibility and text. These are read before the placeholder's DestroyWindow
// deletes the old widget. FALSE is returned if this CWnd already has a widget, the placeholder or
// its template item is not found, or WM_CREATE fails.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || m_pWidget) return FALSE;
    CWnd* placeholder = parent->GetDlgItem(static_cast<int>(id));
    if (!placeholder || !placeholder->m_pWidget) return FALSE;
    const auto* item = static_cast<const res::DlgItem*>(placeholder->m_pWidget->property("tulDlgItem").value<const void*>());
    if (!item) return FALSE;
    QWidget* old = placeholder->m_pWidget;
    QWidget* w = CreateControlWidget(parent->Widget(), *item);
    w->setProperty("tulDlgItem", QVariant::fromValue<const void*>(item));
    w->setGeometry(old->geometry());
    w->setFont(old->font());
    w->setEnabled(old->isEnabled());
    const bool visible = !old->isHidden();
    // Stays hidden until WM_CREATE has succeeded.
    w->hide();
    QWidget::setTabOrder(old, w);
    // Keep the template's z-order and tab position.
    w->stackUnder(old);
    std::vector<CWnd*>& siblings = parent->m_children;
    const auto index = std::find(siblings.begin(), siblings.end(), placeholder) - siblings.begin();
    CString text = placeholder->GetWindowText();
    placeholder->DestroyWindow();
    AttachWidget(w, parent, id, item->style);
    // Take the placeholder's place among the children.
    siblings.pop_back();
    // With children A, P, B the placeholder P has index 1. Once P is gone and this entry is
    // popped, A and B remain, and inserting at 1 gives A, this, B. The minimum covers a list that
    // has become shorter than the index.
    siblings.insert(siblings.begin() + std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(siblings.size())), this);
    SetWindowText(text);
    PreSubclassWindow();
    if (!SendCreate()) return FALSE;
    w->setVisible(visible);
    return TRUE;
}

BOOL CWnd::CreateControl(const res::DlgItem& item, CWnd* parent) {
    if (m_pWidget || !parent || !parent->Widget()) return FALSE;
    QWidget* w = CreateControlWidget(parent->Widget(), item);
    w->setGeometry(res::DluToPixelX(item.x), res::DluToPixelY(item.y), res::DluToPixelX(item.cx), res::DluToPixelY(item.cy));
    w->hide();
    AttachWidget(w, parent, item.id, item.style);
    // Set before SendCreate, so that WM_CREATE carries the text as lpszName.
    SetWindowText(item.text ? item.text : L"");
    if (!SendCreate()) return FALSE;
    w->setVisible(item.style & WS_VISIBLE);
    return TRUE;
}

// Sends WM_CREATE with a position relative to the parent for a child and in screen coordinates for
// a top-level window. The structure and the name it points to end with this call, so a handler
// must copy what it wants to keep. A result of -1 destroys the widget again.
bool CWnd::SendCreate() {
    if (!m_pWidget) return false;
    const std::wstring name = GetWindowText().str();
    CREATESTRUCT cs;
    cs.hMenu = m_nID;
    cs.hwndParent = m_pParent;
    CRect rc;
    GetWindowRect(&rc);
    if (m_pParent && !IsTopLevel()) m_pParent->ScreenToClient(&rc);
    cs.x = rc.left;
    cs.y = rc.top;
    cs.cx = rc.Width();
    cs.cy = rc.Height();
    cs.style = static_cast<LONG>(m_dwStyle);
    cs.lpszName = name.c_str();
    if (WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1) return true;
    DestroyWindow();
    return false;
}

QWidget* CWnd::CreateControlWidget(QWidget* parent, const res::DlgItem&) { return new WndHost<QWidget>(parent); }

// ---- geometry ----

bool CWnd::IsTopLevel() const { return m_pWidget && m_pWidget->isWindow(); }

// The frame's thickness on each side: a frame starting at x 100 around a client area at 108 gives
// a left margin of 8. The margins are zero for a child, and while Qt knows no frame yet.
QMargins CWnd::FrameMargins() const {
    if (!IsTopLevel()) return {};
    QRect fg = m_pWidget->frameGeometry(), g = m_pWidget->geometry();
    return QMargins(g.left() - fg.left(), g.top() - fg.top(), fg.right() - g.right(), fg.bottom() - g.bottom());
}

void CWnd::GetClientRect(CRect* rect) const {
    if (!rect) return;
    *rect = m_pWidget ? CRect(0, 0, m_pWidget->width(), m_pWidget->height()) : CRect();
}

// Gives screen coordinates, with the frame for a top-level window. Without a widget the caller's
// rectangle is left as it was.
void CWnd::GetWindowRect(CRect* rect) const {
    if (!rect || !m_pWidget) return;
    if (IsTopLevel()) {
        // The right edge is left plus width because QRect::right() is one less: left 10 and width
        // 100 give 109 there, but 110 in a CRect.
        QRect fg = m_pWidget->frameGeometry();
        *rect = CRect(fg.left(), fg.top(), fg.left() + fg.width(), fg.top() + fg.height());
        return;
    }
    QPoint tl = m_pWidget->mapToGlobal(QPoint(0, 0));
    *rect = CRect(tl.x(), tl.y(), tl.x() + m_pWidget->width(), tl.y() + m_pWidget->height());
}

void CWnd::ClientToScreen(CPoint* pt) const {
    if (!pt || !m_pWidget) return;
    QPoint g = m_pWidget->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = CPoint(g.x(), g.y());
}

void CWnd::ClientToScreen(CRect* rect) const {
    if (!rect) return;
    CPoint tl = rect->TopLeft();
    ClientToScreen(&tl);
    // The rectangle moves by the shift of its top-left corner and keeps its size. Without a widget
    // the shift is zero.
    rect->OffsetRect(tl.x - rect->left, tl.y - rect->top);
}

void CWnd::ScreenToClient(CPoint* pt) const {
    if (!pt || !m_pWidget) return;
    QPoint l = m_pWidget->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = CPoint(l.x(), l.y());
}

void CWnd::ScreenToClient(CRect* rect) const {
    if (!rect) return;
    CPoint tl = rect->TopLeft();
    ScreenToClient(&tl);
    rect->OffsetRect(tl.x - rect->left, tl.y - rect->top);
}

// Marks size changes made by the program while it lives, so that ResizedFromQt does not take them
// for a user's drag. It is a counter because such calls nest, as when MoveWindow calls
// QueryMinMaxInfo. The CWnd must outlive the guard.
struct CWnd::OwnSizing {
    explicit OwnSizing(CWnd* w) : wnd(w) { ++wnd->m_nOwnSizing; }
    ~OwnSizing() { --wnd->m_nOwnSizing; }
    CWnd* wnd;
};

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    if (!m_pWidget) return;
    OwnSizing own(this);
    if (IsTopLevel()) {
        // The limits are refreshed first, because setGeometry keeps the widget within its minimum
        // and maximum size.
        QueryMinMaxInfo();
        // The frame counts when the platform knows it before the window is shown (it does once
        // the native window exists); a window manager's frame that appears only on mapping
        // comes on top of the rectangle, so that the client area keeps the size laid out for.
        QMargins m = FrameMargins();
        // Win32 counts the frame in the rectangle, Qt's setGeometry does not. With margins of 8
        // left and right, x 100 and width 316 become a client area at 108 that is 300 wide.
        m_pWidget->setGeometry(x + m.left(), y + m.top(), std::max(width - m.left() - m.right(), 1),
                               std::max(height - m.top() - m.bottom(), 1));
    } else {
        m_pWidget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so WM_SIZE is sent from
    // here. When the event does come, the size is no longer new.
    NotifySized();
    if (repaint) m_pWidget->update();
}

void CWnd::MoveWindow(const CRect& rect, BOOL repaint) { MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint); }

// Needs a widget; the callers here test m_pWidget first.
QRect CWnd::FrameRect() const { return m_pWidget->frameGeometry(); }

// Offers the widget's present limits to WM_GETMINMAXINFO as outer sizes, then stores the handler's
// track sizes back as client sizes. ptMaxSize and ptMaxPosition only inform the handler; changes
// to them are not read back.
void CWnd::QueryMinMaxInfo() {
    if (!IsTopLevel()) return;
    // New limits can resize the widget at once, and that is no user resize.
    OwnSizing own(this);
    const QMargins m = FrameMargins();
    const int frameW = m.left() + m.right(), frameH = m.top() + m.bottom();
    QScreen* screen = m_pWidget->screen() ? m_pWidget->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QSize minSize = m_pWidget->minimumSize(), maxSize = m_pWidget->maximumSize();
    MINMAXINFO info;
    info.ptMaxSize = CPoint(area.width() + frameW, area.height() + frameH);
    info.ptMaxPosition = CPoint(-m.left(), -m.top());
    info.ptMinTrackSize = CPoint(minSize.width() + frameW, minSize.height() + frameH);
    // The minimum keeps the sum within QWIDGETSIZE_MAX. With a frame of 16, an unlimited widget
    // reports QWIDGETSIZE_MAX and gets that value less 16 back, and later queries give the same.
    info.ptMaxTrackSize = CPoint(std::min(maxSize.width(), QWIDGETSIZE_MAX - frameW) + frameW,
                                 std::min(maxSize.height(), QWIDGETSIZE_MAX - frameH) + frameH);
    WindowProc(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!m_pWidget) return;
    const auto inner = [](int outer, int frame) { return std::clamp(outer - frame, 0, QWIDGETSIZE_MAX); };
    m_pWidget->setMinimumSize(inner(info.ptMinTrackSize.x, frameW), inner(info.ptMinTrackSize.y, frameH));
    m_pWidget->setMaximumSize(inner(info.ptMaxTrackSize.x, frameW), inner(info.ptMaxTrackSize.y, frameH));
}

void CWnd::ResizedFromQt() {
    if (!m_pWidget) return;
    // A visible top-level window that is in its normal state and not being sized by the program is
    // taken to be dragged by the user.
    const bool interactive = IsTopLevel() && m_pWidget->isVisible() && m_nOwnSizing == 0 && !m_pWidget->isMinimized() &&
                             !m_pWidget->isMaximized() && !m_pWidget->isFullScreen();
    // Comes before NotifySized, so that WM_SIZE reports the size after WM_SIZING had its say.
    if (interactive) SizingFromQt();
    NotifySized();
}

// If the size differs too, the old rectangle must stay, because SizingFromQt compares against it
// to tell which edge was dragged.
void CWnd::MovedFromQt() {
    // A move alone keeps the size that was handled: the rectangle follows the window.
    if (m_pWidget && IsTopLevel() && FrameRect().size() == m_lastFrame.size()) m_lastFrame = FrameRect();
}

// Sends WM_SIZING after Qt has already resized the window, and sets the geometry again if the
// handler changed the rectangle.
void CWnd::SizingFromQt() {
    QueryMinMaxInfo();
    if (!m_pWidget) return;
    const QRect now = FrameRect(), before = m_lastFrame.isValid() ? m_lastFrame : now;
    UINT edge = WMSZ_BOTTOMRIGHT;
    // The dragged edge follows from what changed. From left 100 and width 300 to left 90 and width
    // 310, width and left edge differ, which gives WMSZ_LEFT. If neither dimension changed, the
    // bottom right corner stands.
    const bool horizontal = now.width() != before.width(), vertical = now.height() != before.height();
    const bool left = now.left() != before.left(), top = now.top() != before.top();
    if (horizontal && vertical) edge = top ? (left ? WMSZ_TOPLEFT : WMSZ_TOPRIGHT) : (left ? WMSZ_BOTTOMLEFT : WMSZ_BOTTOMRIGHT);
    else if (horizontal) edge = left ? WMSZ_LEFT : WMSZ_RIGHT;
    else if (vertical) edge = top ? WMSZ_TOP : WMSZ_BOTTOM;
    CRect proposed(now.left(), now.top(), now.left() + now.width(), now.top() + now.height());
    const CRect asked = proposed;
    WindowProc(WM_SIZING, edge, reinterpret_cast<LPARAM>(&proposed));
    if (!m_pWidget || proposed == asked) return;
    OwnSizing own(this);
    const QMargins m = FrameMargins();
    m_pWidget->setGeometry(proposed.left + m.left(), proposed.top + m.top(), std::max(proposed.Width() - m.left() - m.right(), 1),
                           std::max(proposed.Height() - m.top() - m.bottom(), 1));
}

// Sends WM_SIZE once for each new client size, whether the change came from Qt or from MoveWindow.
// The size is stored before the dispatch, so a handler that causes another call with the same size
// gets no second message.
void CWnd::NotifySized() {
    if (!m_pWidget) return;
    if (IsTopLevel()) m_lastFrame = FrameRect();
    QSize s = m_pWidget->size();
    if (s == m_lastSize) return;
    m_lastSize = s;
    UINT type = m_pWidget->isMinimized() ? SIZE_MINIMIZED : m_pWidget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
    WindowProc(WM_SIZE, type, MAKELPARAM(s.width(), s.height()));
}

// ---- state ----

BOOL CWnd::ShowWindow(int cmd) {
    if (!m_pWidget) return FALSE;
    OwnSizing own(this);  // restoring or maximising is no user resize
    // The result tells whether the window was visible before the command, not whether the command
    // worked.
    BOOL was = m_pWidget->isVisible() ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_SHOWMINIMIZED: m_pWidget->showMinimized(); break;
    case SW_RESTORE: m_pWidget->showNormal(); break;
    default: m_pWidget->show(); break;
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible() ? TRUE : FALSE; }

BOOL CWnd::IsZoomed() const { return m_pWidget && m_pWidget->isMaximized() ? TRUE : FALSE; }

BOOL CWnd::IsIconic() const { return m_pWidget && m_pWidget->isMinimized() ? TRUE : FALSE; }

BOOL CWnd::SetForegroundWindow() {
    if (!IsTopLevel()) return FALSE;
    m_pWidget->raise();
    m_pWidget->activateWindow();
    return TRUE;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    if (!IsTopLevel()) return;
    CWnd* owner = alternateOwner ? alternateOwner : m_pParent;
    QRect area;
    // A hidden or minimised owner gives no useful place, so the screen's free area is used then.
    if (owner && owner->IsWindowVisible() && !owner->IsIconic()) {
        area = owner->Widget()->window()->frameGeometry();
    } else {
        QScreen* screen = m_pWidget->screen() ? m_pWidget->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        area = screen->availableGeometry();
    }
    CRect outer;
    GetWindowRect(&outer);
    // For an owner at x 100 that is 800 wide, a window 300 wide goes to 100 + 250 = 350.
    // QWidget::move places the frame, so the outer size is the one to use.
    m_pWidget->move(area.left() + (area.width() - outer.Width()) / 2, area.top() + (area.height() - outer.Height()) / 2);
}

void CWnd::SetIcon(UINT iconId, BOOL) {
    const std::string_view png = res::FindPng(iconId);
    QPixmap pixmap;
    if (!m_pWidget || png.empty() || !pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size())))
        return;
    m_pWidget->setWindowIcon(QIcon(pixmap));
}

BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_pWidget) return FALSE;
    // The result is the earlier state, TRUE if the window was disabled. Qt also reports a widget
    // as disabled when its parent is.
    BOOL wasDisabled = m_pWidget->isEnabled() ? FALSE : TRUE;
    m_pWidget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled() ? TRUE : FALSE; }

void CWnd::SetWindowText(std::wstring_view text) {
    if (m_pWidget) m_pWidget->setWindowTitle(QString::fromStdWString(std::wstring(text)));
}

CString CWnd::GetWindowText() const {
    return m_pWidget ? CString(m_pWidget->windowTitle().toStdWString()) : CString();
}

void CWnd::Invalidate(BOOL) {
    if (m_pWidget) m_pWidget->update();
}

void CWnd::InvalidateRect(const CRect* rect, BOOL) {
    if (!m_pWidget) return;
    if (rect) m_pWidget->update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
    else m_pWidget->update();
}

void CWnd::UpdateWindow() {
    if (!m_pWidget || !m_pWidget->isVisible()) return;
    QWindow* window = m_pWidget->window()->windowHandle();
    if (window && !window->isExposed()) {
        // A window shown a moment ago paints once the platform has exposed it: that is waited
        // for with the window messages held, so that none of them runs here.
        UiMessageQueue& queue = UiMessageQueue::Instance();
        // The value returned by Hold goes back to Release once the wait ends.
        const int hold = queue.Hold();
        QElapsedTimer waited;
        waited.start();
        // User input stays queued meanwhile. When the time is up, the repaint below is requested
        // even if the window is still not exposed.
        while (!window->isExposed() && waited.elapsed() < kExposeWaitMs)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 10);
        queue.Release(hold);
    }
    m_pWidget->repaint();
}

void CWnd::SetRedraw(BOOL redraw) {
    if (!m_pWidget) return;
    m_pWidget->setUpdatesEnabled(redraw != FALSE);
}

// The parameter admits only nullptr, so this call removes a region and cannot set one.
int CWnd::SetWindowRgn(std::nullptr_t, BOOL redraw) {
    if (!m_pWidget) return 0;
    m_pWidget->clearMask();
    if (redraw) m_pWidget->update();
    return 1;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // Just the pointer is kept, and WM_GETFONT hands it out, so the font object must live as long
    // as it is set here. Null clears the pointer but leaves the widget's font alone.
    m_pFont = font;
    if (!m_pWidget || !font) return;
    m_pWidget->setFont(font->ToQFont());
    if (redraw) m_pWidget->update();
}

// Creates the DC on first use and returns the same one until ReleaseDC or ReleaseWidget drops it.
// The CWnd owns it, so callers must not delete it or keep it beyond that.
CDC* CWnd::GetDC() {
    if (!m_pWidget) return nullptr;
    if (!m_pWindowDC) {
        m_pWindowDC = std::make_unique<CDC>();
        // A guarded pointer, because the function is stored in the DC and may be called when the
        // widget is gone; it then yields a null image.
        QPointer<QWidget> widget = m_pWidget;
        // The window's own painting, without its children.
        m_pWindowDC->AttachWindow([widget] {
            if (!widget) return QImage();
            QImage image(widget->size(), QImage::Format_RGB32);
            image.fill(widget->palette().window().color());
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            return image;
        });
    }
    return m_pWindowDC.get();
}

// Accepts only the DC that GetDC handed out. Since that one is shared, releasing it ends it for
// other holders as well.
int CWnd::ReleaseDC(CDC* dc) {
    if (!dc || dc != m_pWindowDC.get()) return 0;
    m_pWindowDC.reset();
    return 1;
}

void CWnd::BeginWaitCursor() { AfxDoWaitCursor(1); }
void CWnd::EndWaitCursor() { AfxDoWaitCursor(-1); }
void CWnd::RestoreWaitCursor() { AfxDoWaitCursor(0); }

// Searches direct children only and returns the first with the id, so their order decides between
// duplicates.
CWnd* CWnd::GetDlgItem(int id) const {
    for (CWnd* child : m_children)
        if (static_cast<int>(child->m_nID) == id) return child;
    return nullptr;
}

CWnd* CWnd::SetFocus() {
    // Read before the focus moves, as it is the return value.
    CWnd* previous = GetFocus();
    if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    // An inactive window (offscreen, or not yet activated) still knows its focus child.
    if (!focus)
        if (QWidget* top = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow())
            focus = top->focusWidget();
    // The focus may sit on a widget inside a control; the climb through the parents finds the
    // control. Null if nothing has the focus.
    return FromWidget(focus);
}

void CWnd::SetCapture() {
    if (m_pWidget) m_pWidget->grabMouse();
}

void CWnd::ReleaseCapture() {
    // Releases whichever of the application's widgets holds the mouse, not just this window's.
    if (QWidget* w = QWidget::mouseGrabber()) w->releaseMouse();
}

void CWnd::NotifyParent(UINT code) {
    if (m_pParent) m_pParent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nID), static_cast<WORD>(code)),
                                          reinterpret_cast<LPARAM>(this));
}

LRESULT CWnd::NotifyParentNm(UINT code) {
    if (!m_pParent) return 0;
    // The header lives on the stack, so a handler must not keep its address.
    NMHDR hdr{this, m_nID, code};
    return m_pParent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&hdr));
}

// ---- painting ----

bool CWnd::PaintFromQt(QWidget* target, const QRect& area) {
    const AFX_MSGMAP* map = GetMessageMap();
    const bool erase = FindEntry(map, WM_ERASEBKGND, 0, 0, false) != nullptr;
    const bool paint = FindEntry(map, WM_PAINT, 0, 0, false) != nullptr;
    if (!erase && !paint) return false;
    QPainter painter(target);
    CDC dc;
    dc.AttachPainter(&painter, CRect(area.left(), area.top(), area.left() + area.width(), area.top() + area.height()));
    // Set for the erase as well as the paint, and put back afterwards, so that a paint nested in
    // another leaves the outer DC in place.
    CDC* outer = std::exchange(m_pPaintDC, &dc);
    if (erase) WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    bool painted = false;
    if (paint) {
        painted = true;
        // Runs when the handler calls Default for WM_PAINT, or when nothing handles the message:
        // the result turns false and the painting is left to the widget.
        std::function<void()> leaveToWidget = [&painted] { painted = false; };
        DispatchFromQt(WM_PAINT, 0, 0, leaveToWidget);
    }
    m_pPaintDC = outer;
    dc.DetachPainter();
    return painted;
}
