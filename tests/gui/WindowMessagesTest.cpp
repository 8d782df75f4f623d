// Window messages of the layer reaching their handlers with their arguments: WM_CREATE of
// dialogs and of controls (also those subclassed from a template), WM_SHOWWINDOW, WM_GETMINMAXINFO,
// WM_SIZING from a user's resize, WM_CLOSE with and without a handler, and the system commands
// a second start uses to bring the window to the front.
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CStatic.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

// The warning box's template: a framed pop-up with two statics and OK.
constexpr UINT kTemplate = 1017;
// The template's static control that Recorder::DoDataExchange binds to its member message.
constexpr UINT kMessageCtl = 4094;

// A copy of the creation data, because the structure passed to OnCreate is valid only during the
// call. The id comes from hMenu, which carries a child window's control id, and visible is the
// widget's state at that moment.
struct Created {
    UINT_PTR id;
    HWND parent;
    int x, y, cx, cy;
    bool visible;
};

class CreateStatic : public CStatic {
public:
    std::vector<Created> creates;
    int OnCreate(LPCREATESTRUCT cs) {
        // The base class runs first, and its refusal is passed on before anything is recorded, so
        // creates holds accepted creations only.
        if (CStatic::OnCreate(cs) == -1) return -1;
        creates.push_back({cs->hMenu, cs->hwndParent, cs->x, cs->y, cs->cx, cs->cy, Widget()->isVisible()});
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CreateStatic, CStatic)
    ON_WM_CREATE()
END_MESSAGE_MAP()

class RefusingStatic : public CStatic {
public:
    // -1 is the answer that makes the creation fail.
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RefusingStatic, CStatic)
    ON_WM_CREATE()
END_MESSAGE_MAP()

// A dialog that records the messages of this test and lets each test decide what its handlers do.
class Recorder : public CDialog {
public:
    explicit Recorder(CWnd* parent = nullptr) : CDialog(kTemplate, parent) {}
    std::vector<std::string> log;
    std::vector<Created> creates;
    std::vector<std::pair<BOOL, UINT>> shows;
    std::vector<MINMAXINFO> minmax;
    std::vector<std::pair<UINT, CRect>> sizings;
    CreateStatic message;
    // Its result becomes that of WM_CREATE: 0 accepts, -1 refuses the window. Unlike the other
    // hooks it has a default, since OnCreate calls it unconditionally.
    std::function<int()> onCreate = [] { return 0; };
    std::function<void(MINMAXINFO*)> onMinMax;
    std::function<void(UINT, CRect*)> onSizing;
    std::function<void()> onClose;  // null: the default handling

    // Binding the member to the template's control subclasses it, and this is when message gets
    // its own WM_CREATE.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kMessageCtl, message); }
    int OnCreate(LPCREATESTRUCT cs) {
        log.push_back("create");
        creates.push_back({cs->hMenu, cs->hwndParent, cs->x, cs->y, cs->cx, cs->cy, Widget()->isVisible()});
        return onCreate();
    }
    BOOL OnInitDialog() override {
        log.push_back("init");
        return CDialog::OnInitDialog();
    }
    void OnShowWindow(BOOL show, UINT status) {
        log.push_back(show ? "show" : "hide");
        shows.emplace_back(show, status);
        CDialog::OnShowWindow(show, status);
    }
    void OnGetMinMaxInfo(MINMAXINFO* info) {
        // Copied before the hook can change it, so minmax holds the values the layer proposed, not
        // those the test asked for.
        minmax.push_back(*info);
        if (onMinMax) onMinMax(info);
    }
    void OnSizing(UINT edge, CRect* rect) {
        CDialog::OnSizing(edge, rect);
        // Recorded after the default handling but before the hook, so sizings holds the rectangle
        // as the user dragged it. The hook then edits the same rectangle in place, which is how
        // its wish reaches the window.
        sizings.emplace_back(edge, *rect);
        if (onSizing) onSizing(edge, rect);
    }
    void OnClose() {
        log.push_back("close");
        if (onClose) onClose();
        else CDialog::OnClose();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Recorder, CDialog)
    ON_WM_CREATE()
    ON_WM_SHOWWINDOW()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZING()
    ON_WM_CLOSE()
END_MESSAGE_MAP()

// The same dialog without a WM_CLOSE handler.
class PlainDialog : public CDialog {
public:
    // Has no message map of its own, so WM_CLOSE falls through to the handling of CDialog.
    PlainDialog() : CDialog(kTemplate) {}
};

class WindowMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guitest::EnsureApp(); }
    // The frame the platform puts around a top-level window.
    static QMargins Frame(CWnd* w) {
        // The frame depends on the platform and may differ between test machines, so expected
        // sizes are computed with it. QRect's right and bottom name the last pixel inside; as both
        // rectangles do so, the differences are still exact.
        const QRect outer = w->Widget()->frameGeometry(), inner = w->Widget()->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    // Uses left plus width because CRect's right edge lies one past the last pixel: left 100 and
    // width 400 give 500, where QRect::right() would say 499.
    static CRect ToCRect(const QRect& r) { return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
};

// ---- WM_CREATE ----

TEST_F(WindowMessages, CreateReachesADialogBeforeItsControlsAndBeforeItIsShown) {
    Recorder dlg;
    QMargins frame;
    // Has to be arranged before DoModal, which does not return until the dialog is ended. The
    // frame is measured inside, while the window still exists.
    guitest::WhenModal([&](QWidget*) {
        frame = Frame(&dlg);
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.creates.size(), 1u);
    const Created& c = dlg.creates[0];
    EXPECT_FALSE(c.visible);
    EXPECT_EQ(c.parent, nullptr);
    // The template's 205 by 128 dialog units describe the client area; WM_CREATE reports the outer
    // size, so the frame is added.
    EXPECT_EQ(c.cx, res::DluToPixelX(205) + frame.left() + frame.right());
    EXPECT_EQ(c.cy, res::DluToPixelY(128) + frame.top() + frame.bottom());
    // Only the first three entries are compared, because ending the dialog logs more.
    EXPECT_EQ((std::vector<std::string>(dlg.log.begin(), dlg.log.begin() + 3)), (std::vector<std::string>{"create", "init", "show"}));
}

TEST_F(WindowMessages, CreateReachesAControlSubclassedFromTheTemplateWithItsPlace) {
    Recorder dlg;
    bool stillThere = false;
    guitest::WhenModal([&](QWidget*) {
        // Both conditions are read while the dialog runs: the id must lead to the test's own
        // object, and the control must have become visible after being created hidden.
        stillThere = dlg.GetDlgItem(kMessageCtl) == &dlg.message && dlg.message.IsWindowVisible();
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    ASSERT_EQ(dlg.message.creates.size(), 1u);
    const Created& c = dlg.message.creates[0];
    EXPECT_EQ(c.id, kMessageCtl);
    EXPECT_EQ(c.parent, &dlg);
    // Position and size are converted from dialog units separately and then added; converting the
    // sum instead could round differently.
    EXPECT_EQ(CRect(c.x, c.y, c.x + c.cx, c.y + c.cy),
              CRect(res::DluToPixelX(63), res::DluToPixelY(50), res::DluToPixelX(63) + res::DluToPixelX(135), res::DluToPixelY(50) + res::DluToPixelY(40)));
    EXPECT_FALSE(c.visible);
    EXPECT_TRUE(stillThere);
}

TEST_F(WindowMessages, ACreateHandlerThatRefusesLeavesNoWindow) {
    Recorder parent;
    ASSERT_TRUE(parent.Create(kTemplate));
    CreateStatic accepted;
    EXPECT_TRUE(accepted.CreateControl({5001, res::DlgKind::Static, 1, 2, 30, 10, L"text", WS_VISIBLE}, &parent));
    ASSERT_EQ(accepted.creates.size(), 1u);
    EXPECT_EQ(accepted.creates[0].id, 5001u);
    // Asks isHidden and not isVisible: the parent has never been shown, so the control cannot be
    // visible yet, but it must not be hidden in its own right.
    EXPECT_FALSE(accepted.Widget()->isHidden());

    RefusingStatic refused;
    EXPECT_FALSE(refused.CreateControl({5002, res::DlgKind::Static, 1, 2, 30, 10, L"text", WS_VISIBLE}, &parent));
    // A refusal must leave nothing behind, neither a window on the object nor a control with that
    // id in the parent.
    EXPECT_FALSE(refused.IsWindow());
    EXPECT_EQ(parent.GetDlgItem(5002), nullptr);

    Recorder refusing;
    refusing.onCreate = [] { return -1; };
    // No WhenModal is needed, as the dialog never starts to run. The log proves that neither
    // OnInitDialog nor a show followed the refusal.
    EXPECT_EQ(refusing.DoModal(), -1);
    EXPECT_EQ(refusing.log, (std::vector<std::string>{"create"}));
}

// ---- WM_SHOWWINDOW ----

TEST_F(WindowMessages, ShowWindowReachesEveryShowAndHide) {
    Recorder dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    EXPECT_TRUE(dlg.shows.empty());  // the template is not visible
    // Only real changes are reported. Of the five ShowWindow calls the second show and the second
    // hide change nothing, which leaves show, hide, show, and EndDialog adds the last hide.
    dlg.ShowWindow(SW_SHOW);
    dlg.ShowWindow(SW_SHOW);
    dlg.ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_HIDE);
    dlg.ShowWindow(SW_SHOWNORMAL);
    dlg.EndDialog(IDOK);  // modeless: hides
    EXPECT_EQ(dlg.shows, (std::vector<std::pair<BOOL, UINT>>{{TRUE, 0}, {FALSE, 0}, {TRUE, 0}, {FALSE, 0}}));

    Recorder modal;
    guitest::WhenModal([&](QWidget*) { modal.EndDialog(IDCANCEL); });
    modal.DoModal();
    EXPECT_EQ(modal.shows, (std::vector<std::pair<BOOL, UINT>>{{TRUE, 0}, {FALSE, 0}}));
}

// ---- WM_GETMINMAXINFO and WM_SIZING ----

TEST_F(WindowMessages, TheMinimumTrackSizeOfGetMinMaxInfoBoundsTheWindow) {
    Recorder dlg;
    // The size is that of the outer window, frame included.
    dlg.onMinMax = [](MINMAXINFO* info) { info->ptMinTrackSize = CPoint(420, 300); };
    ASSERT_TRUE(dlg.Create(kTemplate));
    ASSERT_FALSE(dlg.minmax.empty());
    // The first question was already asked during Create. Its recorded values are the defaults,
    // taken before the handler above replaced the minimum.
    const MINMAXINFO& asked = dlg.minmax.front();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = Frame(&dlg);
    const int frameW = frame.left() + frame.right(), frameH = frame.top() + frame.bottom();
    // A maximised window fills the available area with its client part, so the frame is added to
    // the size and the position moves outwards by the frame. The default minimum is the bare frame
    // around an empty client area.
    EXPECT_EQ(asked.ptMaxSize, CPoint(area.width() + frameW, area.height() + frameH));
    EXPECT_EQ(asked.ptMaxPosition, CPoint(-frame.left(), -frame.top()));
    EXPECT_EQ(asked.ptMinTrackSize, CPoint(frameW, frameH));
    dlg.ShowWindow(SW_SHOW);
    // Asks for a client area of 100 by 100, well below the minimum, so the window has to end at
    // 420 by 300 outside.
    dlg.Widget()->setGeometry(QRect(dlg.Widget()->pos(), QSize(100, 100)));
    CRect outer;
    dlg.GetWindowRect(&outer);
    EXPECT_EQ(outer.Width(), 420);
    EXPECT_EQ(outer.Height(), 300);
    // Qt keeps its minimum for the client area, hence the frame is subtracted.
    EXPECT_EQ(dlg.Widget()->minimumSize(), QSize(420 - frameW, 300 - frameH));
}

struct SizingCase {
    std::string name;
    QMargins drag;  // how far each edge moves outwards
    UINT edge;
};

class UserResizes : public WindowMessages, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(UserResizes, SendSizingWithTheDraggedEdgeAndTakeTheHandlersRectangle) {
    const SizingCase& c = GetParam();
    Recorder dlg;
    // The handler keeps the window at most 500 wide by moving the dragged side back.
    dlg.onSizing = [](UINT edge, CRect* rc) {
        // Dragging the left edge of a 400 wide window at x 100 by 150 gives -50 to 500, which is
        // 550 wide; the left side goes back to 0 and the right side stays at 500.
        if (rc->Width() <= 500) return;
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) rc->left = rc->right - 500;
        else rc->right = rc->left + 500;
    };
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.MoveWindow(100, 100, 400, 300);
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.sizings.empty());  // the program's own moves are no user resize
    const QMargins frame = Frame(&dlg);
    const QRect dragged = dlg.Widget()->frameGeometry().marginsAdded(c.drag);
    // setGeometry takes the client area, so the frame is removed from the dragged outer rectangle.
    dlg.Widget()->setGeometry(dragged.marginsRemoved(frame));  // as the window manager does while the user drags
    // Exactly one message: applying the handler's corrected rectangle must not count as another
    // resize by the user.
    ASSERT_EQ(dlg.sizings.size(), 1u);
    EXPECT_EQ(dlg.sizings[0].first, c.edge);
    EXPECT_EQ(dlg.sizings[0].second, ToCRect(dragged));
    CRect outer;
    dlg.GetWindowRect(&outer);
    const bool fromLeft = c.edge == WMSZ_LEFT || c.edge == WMSZ_TOPLEFT || c.edge == WMSZ_BOTTOMLEFT;
    EXPECT_EQ(outer.Width(), std::min(dragged.width(), 500));
    EXPECT_EQ(outer.Height(), dragged.height());
    // The side opposite the drag must not move. For a drag from the left that is the right edge,
    // which goes through ToCRect to get the exclusive coordinate.
    EXPECT_EQ(fromLeft ? outer.right : outer.left, fromLeft ? ToCRect(dragged).right : dragged.left());
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(client.Width(), outer.Width() - frame.left() - frame.right());
}

// The margins are given as left, top, right, bottom. Drags of 150 widen the window to 550 and meet
// the handler's limit of 500, those of 30 or 0 stay below it, so both outcomes are tried from the
// left and from the right.
INSTANTIATE_TEST_SUITE_P(Edges, UserResizes,
                         ::testing::Values(SizingCase{"Right", {0, 0, 150, 0}, WMSZ_RIGHT}, SizingCase{"Left", {150, 0, 0, 0}, WMSZ_LEFT},
                                           SizingCase{"Bottom", {0, 0, 0, 40}, WMSZ_BOTTOM}, SizingCase{"Top", {0, 40, 0, 0}, WMSZ_TOP},
                                           SizingCase{"TopLeft", {30, 30, 0, 0}, WMSZ_TOPLEFT},
                                           SizingCase{"TopRight", {0, 30, 150, 0}, WMSZ_TOPRIGHT},
                                           SizingCase{"BottomLeft", {150, 0, 0, 30}, WMSZ_BOTTOMLEFT},
                                           SizingCase{"BottomRight", {0, 0, 30, 30}, WMSZ_BOTTOMRIGHT}),
                         [](const ::testing::TestParamInfo<SizingCase>& i) { return i.param.name; });

// ---- WM_CLOSE ----

struct CloseCase {
    std::string name;
    // Performs one way of closing on the given dialog, so the same test body runs for each of
    // them.
    std::function<void(CWnd*)> close;
};

class Closing : public WindowMessages, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, ReachesTheMappedHandlerWhichDecides) {
    Recorder keeps;
    int closes = 0;
    // The first close is ignored and the dialog stays; the second ends it with 7, a result that
    // cannot be mistaken for IDOK or IDCANCEL.
    keeps.onClose = [&] {
        if (++closes == 2) keeps.EndDialog(7);
    };
    guitest::WhenModal([&](QWidget*) {
        GetParam().close(&keeps);
        // Lets the event loop run, because a posted WM_CLOSE arrives only after close has
        // returned.
        QTest::qWait(20);
        EXPECT_TRUE(keeps.IsWindowVisible());  // the first close was refused
        GetParam().close(&keeps);
    });
    EXPECT_EQ(keeps.DoModal(), 7);
    EXPECT_EQ(closes, 2);

    Recorder defaults;  // a handler that runs the default processing: the Cancel command
    guitest::WhenModal([&](QWidget*) { GetParam().close(&defaults); });
    EXPECT_EQ(defaults.DoModal(), IDCANCEL);
    // The Cancel command started by the default handling must not cause a second WM_CLOSE.
    EXPECT_EQ(std::count(defaults.log.begin(), defaults.log.end(), "close"), 1);

    PlainDialog plain;  // no handler: the Cancel command
    guitest::WhenModal([&](QWidget*) { GetParam().close(&plain); });
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

INSTANTIATE_TEST_SUITE_P(From, Closing,
                         ::testing::Values(CloseCase{"TheCloseBox", [](CWnd* w) { w->Widget()->close(); }},
                                           CloseCase{"APostedMessage", [](CWnd* w) { w->PostMessage(WM_CLOSE); }},
                                           CloseCase{"TheSystemMenu", [](CWnd* w) { w->SendMessage(WM_SYSCOMMAND, SC_CLOSE); }}),
                         [](const ::testing::TestParamInfo<CloseCase>& i) { return i.param.name; });

// ---- system commands and the second start ----

TEST_F(WindowMessages, RaisingAWindowRestoresItUnlessItIsMaximised) {
    Recorder dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(dlg.IsIconic());
    // Raising must bring a minimised window back at its normal size, not maximised.
    AfxRaiseWindow(&dlg);
    EXPECT_FALSE(dlg.IsIconic());
    EXPECT_FALSE(dlg.IsZoomed());
    // The window system activates windows in its own time, so the test waits instead of asking
    // once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.Widget()));

    dlg.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(dlg.IsZoomed());
    // A maximised window must keep its size when raised; restoring it here would shrink it.
    AfxRaiseWindow(&dlg);
    EXPECT_TRUE(dlg.IsZoomed());
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(dlg.IsZoomed());
}


// ---- WM_SETCURSOR ----

// A window of its own that counts the WM_SETCURSOR it gets.
class CursorOwner : public CWnd {
public:
    CursorOwner() { AttachWidget(new QWidget, nullptr, 0, 0); }
    ~CursorOwner() override { delete Widget(); }
    int asked = 0;
    BOOL OnSetCursor(CWnd*, UINT, UINT) {
        ++asked;
        // FALSE says that no cursor was set here.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CursorOwner, CWnd)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

// A dialog owned by it that counts as well and goes on with the default handling.
class CursorDialog : public Recorder {
public:
    using Recorder::Recorder;
    int asked = 0;
    BOOL OnSetCursor(CWnd*, UINT, UINT) {
        ++asked;
        // Default passes the current message on to the base handling. If that went on to the
        // owner, the owner's counter would show it.
        return static_cast<BOOL>(Default());
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CursorDialog, Recorder)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

TEST_F(WindowMessages, AChildAsksItsParentForTheCursorAndAnOwnedDialogNobody) {
    // Declared before the dialog, so it is destroyed after the window it owns.
    CursorOwner owner;
    CursorDialog dlg(&owner);
    ASSERT_TRUE(dlg.Create(kTemplate, &owner));
    // Delivered directly to the control, which has no WM_SETCURSOR handler of its own. wParam
    // names the window under the pointer, lParam holds the hit test in its low word and the mouse
    // message in its high word.
    dlg.message.WindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(&dlg.message), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(dlg.asked, 1) << "the control's default asks its dialog";
    EXPECT_EQ(owner.asked, 0) << "the dialog is a window of its own";
    dlg.DestroyWindow();
}

}  // namespace
