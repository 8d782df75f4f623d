#pragma once
// A window over a Qt widget with its own posted-message queue. Posting is thread-safe and wakes
// the Qt loop, which dispatches the messages one by one through the message map, also inside
// nested modal loops. Everything else runs on the UI thread only.
#include "platform/gdi/CDC.h"
#include "platform/gdi/CFont.h"
#include "platform/mfc/AfxMsgMap.h"
#include "platform/mfc/UiMessageQueue.h"
#include "platform/mfc/WinStyles.h"
#include "platform/win32/CString.h"
#include "platform/win32/MessageWindow.h"

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace res {
struct DlgItem;
}
class WndPump;

class CWnd : public MessageWindow {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // MessageWindow: false when the window does not exist (the caller keeps what lParam points to).
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return Post(msg, wParam, lParam) ? TRUE : FALSE; }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return Send(msg, wParam, lParam); }

    // Takes the queued posted messages with ids first..last out of the queue, oldest first; the
    // caller owns what they point to.
    std::vector<PostedMessage> RemovePostedMessages(UINT first, UINT last);
    // The oldest queued message with an id in first..last, removed when asked.
    BOOL PeekMessage(PostedMessage* out, UINT first, UINT last, bool remove);
    std::size_t GetPostedCount() const;

    // Timers by id: setting a running id restarts it.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    bool HasTimer(UINT_PTR id) const { return m_timers.count(id) != 0; }
    void KillAllTimers();

    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL PreTranslateMessage(UIMSG* msg);
    virtual BOOL DestroyWindow();
    // The default processing of the message being handled.
    LRESULT Default();

    // Geometry: client rectangles from (0, 0); window rectangles in screen coordinates. A top-level
    // window's MoveWindow rectangle is its outer rectangle, frame included.
    void GetClientRect(CRect* rect) const;
    void GetWindowRect(CRect* rect) const;
    void ClientToScreen(CRect* rect) const;
    void ClientToScreen(CPoint* pt) const;
    void ScreenToClient(CRect* rect) const;
    void ScreenToClient(CPoint* pt) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const CRect& rect, BOOL repaint = TRUE);

    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    // Raises and activates a top-level window.
    BOOL SetForegroundWindow();
    // Centres a top-level window over alternateOwner, else over its owner when that is visible,
    // else on the screen.
    void CenterWindow(CWnd* alternateOwner = nullptr);
    // The window's icon from a PNG resource of the program; big and small share one here.
    void SetIcon(UINT iconId, BOOL big);
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    virtual void SetWindowText(std::wstring_view text);
    virtual CString GetWindowText() const;
    void GetWindowText(CString& text) const { text = GetWindowText(); }
    int GetWindowTextLength() const { return GetWindowText().GetLength(); }
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const CRect* rect, BOOL erase = TRUE);
    void UpdateWindow();
    void SetRedraw(BOOL redraw);
    // Takes the window region away (the widget's mask): the whole window shows. The program
    // sets no other region.
    int SetWindowRgn(std::nullptr_t none, BOOL redraw);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const { return m_pFont; }
    CWnd* GetDlgItem(int id) const;
    // A DC on the window for measuring text and reading the window's own pixels (a blit source);
    // it starts with the layer's default font. Give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    // The application-wide wait cursor (AfxDoWaitCursor).
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();
    int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
    CWnd* GetParent() const { return m_pParent; }
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void SetCapture();
    static void ReleaseCapture();
    DWORD GetStyle() const { return m_dwStyle; }
    void ModifyStyle(DWORD remove, DWORD add) { m_dwStyle = (m_dwStyle & ~remove) | add; }
    HWND GetSafeHwnd() const { return m_pWidget ? const_cast<CWnd*>(this) : nullptr; }
    BOOL IsWindow() const { return m_pWidget ? TRUE : FALSE; }
    QWidget* Widget() const { return m_pWidget; }
    // A window of its own (a dialog), not a control inside one.
    bool IsTopLevel() const;
    // The window of a widget or of its nearest ancestor that has one.
    static CWnd* FromWidget(const QObject* widget);
    // The window of exactly this widget.
    static CWnd* OfWidget(const QObject* widget);
    const std::vector<CWnd*>& Children() const { return m_children; }
    // The windows of their own (top-level) that exist, oldest first.
    static const std::vector<CWnd*>& TopLevelWindows();

    // Takes a Qt widget as this window's; its Qt parent (the parent's widget) owns it.
    void AttachWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style);
    // Builds this control as a child of parent from an item description (not from a template).
    BOOL CreateControl(const res::DlgItem& item, CWnd* parent);
    // Builds this control in place of the dialog's template control id (DDX_Control).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    // WM_CREATE once the window exists and before it is first shown; false when the handler
    // refused (-1) and the window was destroyed.
    bool SendCreate();
    // Runs when a control has taken its template control's place, before it is used.
    virtual void PreSubclassWindow() {}
    // The Qt widget of a control made from a template item; controls override it.
    virtual QWidget* CreateControlWidget(QWidget* parent, const res::DlgItem& item);

    // The bridge from Qt events: runs the message through PreTranslate-free dispatch; qtDefault is
    // the widget's own handling, run when the handler asks for the default processing.
    LRESULT DispatchFromQt(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()>& qtDefault);
    // Paints through WM_ERASEBKGND and WM_PAINT; false when WM_PAINT was left to the widget.
    bool PaintFromQt(QWidget* target, const QRect& area);
    // A resize of the widget: a top-level window that the user resizes gets WM_GETMINMAXINFO and
    // WM_SIZING with the proposed rectangle first, and takes the rectangle the handler leaves.
    void ResizedFromQt();
    void MovedFromQt();
    void NotifySized();
    CDC* CurrentPaintDC() const { return m_pPaintDC; }
    void DispatchTimer(int qtTimerId);

    // Message handlers with the default processing, for the message map macros.
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnSizing(UINT, CRect*) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnMouseLeave() { Default(); }

protected:
    // WM_GETMINMAXINFO of a top-level window; its track sizes become the widget's limits.
    void QueryMinMaxInfo();
    // Sends a control notification to the parent as WM_COMMAND.
    void NotifyParent(UINT code);
    // Sends a WM_NOTIFY with a bare header to the parent.
    LRESULT NotifyParentNm(UINT code);
    virtual void OnWidgetDestroyed() {}
    // Forgets the widget (destroyed or about to be): posting stops and the queue is dropped.
    void ReleaseWidget();
    // Refuses further posts and drops what is queued (senders waiting get 0).
    void CloseQueue();

    QPointer<QWidget> m_pWidget;
    CWnd* m_pParent = nullptr;
    UINT m_nID = 0;
    DWORD m_dwStyle = 0;
    CFont* m_pFont = nullptr;

private:
    struct CurrentMessage {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        const std::function<void()>* qtDefault;
        bool defaultDone;
    };
    QMargins FrameMargins() const;
    QRect FrameRect() const;
    void SizingFromQt();
    LRESULT SysCommand(UINT command);
    // Geometry changes the program makes itself (no WM_SIZING).
    struct OwnSizing;

    std::vector<CWnd*> m_children;
    std::vector<CurrentMessage> m_current;
    CDC* m_pPaintDC = nullptr;
    QSize m_lastSize{-1, -1};
    QRect m_lastFrame;  // a top-level window's outer rectangle when its size was last handled
    int m_nOwnSizing = 0;
    std::unique_ptr<CDC> m_pWindowDC;
    WndPump* m_pPump = nullptr;
    QMetaObject::Connection m_destroyedConnection;
    std::map<UINT_PTR, int> m_timers;  // our id -> Qt timer id
};
