/*
 * Turns a list of handler macros into one static table per class, where each row pairs a message
 * with a small function that unpacks WPARAM and LPARAM and calls the member function.
 * BEGIN_MESSAGE_MAP opens the function that holds the table, the ON_ macros add rows, and
 * END_MESSAGE_MAP closes it with a terminator and a link to the base class's map. The row macros
 * compile only between that pair, since their thunks cast to the ThisClass alias declared there.
 * What a thunk returns is the result of the message, so void handlers get theirs from the macro.
 */
#pragma once
// Message maps: each class lists the messages it handles; lookups walk from the class to its bases.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_SIZE()
//       ON_BN_CLICKED(IDOK, &CMyDlg::OnOK)
//       ON_MESSAGE(WM_MY_MESSAGE, &CMyDlg::OnMyMessage)
//   END_MESSAGE_MAP()
#include "platform/mfc/WinStyles.h"

class CWnd;
class CDC;

using AfxThunk = LRESULT (*)(CWnd* wnd, WPARAM wParam, LPARAM lParam);

// The macros below fill the rows by position, so a new or moved field has to be matched in each of
// them and in the terminator.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // 0 ends the table
    UINT nCode;     // notification code of WM_COMMAND / WM_NOTIFY entries
    UINT nID;       // first control id
    // Equal to nID in the control and notify macros here, so such a row covers one id; reflected
    // and plain window messages leave both at 0.
    UINT nLastID;   // last control id
    // Downcasts wnd without a check, so it may only be called with an object of the class whose
    // map holds the row. Null in the terminator.
    AfxThunk pfn;
};

struct AFX_MSGMAP {
    // A function rather than a pointer to the map: the base's table is a local static in another
    // source file and is set up when first asked for, whatever the order of static initialisation.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the class in a private section, so members declared after it need their own access
// specifier.
#define DECLARE_MESSAGE_MAP()                                                                       \
public:                                                                                            \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
    const AFX_MSGMAP* GetMessageMap() const override;                                              \
                                                                                                   \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                      \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

// The zero row marks the end because the table carries no length. Naming a grandparent as the base
// would skip the handlers of the class in between.
#define END_MESSAGE_MAP()                                                                           \
    {0, 0, 0, 0, nullptr}};                                                                        \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                     \
    return &map;                                                                                   \
    }

// The lambda captures nothing, which lets it convert to the plain AfxThunk pointer. A comma in the
// body must stand inside parentheses, or the preprocessor takes it for a second argument.
#define AFX_THUNK(body) [](CWnd* w, WPARAM wParam, LPARAM lParam) -> LRESULT {                      \
    auto* self = static_cast<ThisClass*>(w);                                                       \
    (void)self; (void)wParam; (void)lParam;                                                        \
    body                                                                                           \
}

// User messages: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, fn) {static_cast<UINT>(msg), 0, 0, 0, AFX_THUNK(return (self->*(fn))(wParam, lParam);)},
// WM_COMMAND from a control: void fn().
#define ON_CONTROL(code, id, fn) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AFX_THUNK((self->*(fn))(); return 0;)},
// The same row as a button click, so a handler for IDOK runs for the button and for any WM_COMMAND
// sent with BN_CLICKED and that id.
#define ON_COMMAND(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// WM_NOTIFY: void fn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
    AFX_THUNK(LRESULT r = 0; (self->*(fn))(reinterpret_cast<NMHDR*>(lParam), &r); return r;)},
// Notifications a control handles itself before its parent sees them.
#define ON_CONTROL_REFLECT(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AFX_THUNK((self->*(fn))(); return 1;)},
// The result is whatever the handler stores through its second argument, 0 if it stores nothing;
// ON_CONTROL_REFLECT returns 1 instead.
#define ON_NOTIFY_REFLECT(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, \
    AFX_THUNK(LRESULT r = 0; (self->*(fn))(reinterpret_cast<NMHDR*>(lParam), &r); return r;)},

// Standard window messages with their cracked arguments.
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, AFX_THUNK(return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AFX_THUNK(self->OnDestroy(); return 0;)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AFX_THUNK(self->OnClose(); return 0;)},
// An lParam of 0x01E00280 arrives as width 640 (low word) and height 480 (high word).
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, AFX_THUNK(self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)},
// The handler gets the caller's own rectangle and can change it in place.
#define ON_WM_SIZING() {WM_SIZING, 0, 0, 0, AFX_THUNK(self->OnSizing(static_cast<UINT>(wParam), reinterpret_cast<CRect*>(lParam)); return 1;)},
#define ON_WM_GETMINMAXINFO() {WM_GETMINMAXINFO, 0, 0, 0, AFX_THUNK(self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AFX_THUNK(self->OnPaint(); return 0;)},
#define ON_WM_ERASEBKGND() {WM_ERASEBKGND, 0, 0, 0, AFX_THUNK(return self->OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));)},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, 0, AFX_THUNK(self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return 0;)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AFX_THUNK(self->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)},
#define ON_WM_SETCURSOR() {WM_SETCURSOR, 0, 0, 0, AFX_THUNK(return self->OnSetCursor(reinterpret_cast<CWnd*>(wParam), LOWORD(lParam), HIWORD(lParam));)},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, AFX_THUNK(self->OnSetFocus(reinterpret_cast<CWnd*>(wParam)); return 0;)},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, AFX_THUNK(self->OnKillFocus(reinterpret_cast<CWnd*>(wParam)); return 0;)},
// Repeat count and flags are fixed at 1 and 0, so a handler cannot recognise auto-repeat from
// them.
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, 0, AFX_THUNK(self->OnKeyDown(static_cast<UINT>(wParam), 1, 0); return 0;)},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, 0, AFX_THUNK(self->OnKeyUp(static_cast<UINT>(wParam), 1, 0); return 0;)},
#define ON_WM_CHAR() {WM_CHAR, 0, 0, 0, AFX_THUNK(self->OnChar(static_cast<UINT>(wParam), 1, 0); return 0;)},
// The signed macros keep positions left of or above the client area negative: a low word of 0xFFFF
// gives x = -1, where LOWORD would give 65535.
#define AFX_MOUSE_THUNK(fn) AFX_THUNK(self->fn(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return 0;)
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, 0, AFX_MOUSE_THUNK(OnLButtonDown)},
#define ON_WM_LBUTTONUP() {WM_LBUTTONUP, 0, 0, 0, AFX_MOUSE_THUNK(OnLButtonUp)},
#define ON_WM_LBUTTONDBLCLK() {WM_LBUTTONDBLCLK, 0, 0, 0, AFX_MOUSE_THUNK(OnLButtonDblClk)},
#define ON_WM_MOUSEMOVE() {WM_MOUSEMOVE, 0, 0, 0, AFX_MOUSE_THUNK(OnMouseMove)},
#define ON_WM_MOUSELEAVE() {WM_MOUSELEAVE, 0, 0, 0, AFX_THUNK(self->OnMouseLeave(); return 0;)},
