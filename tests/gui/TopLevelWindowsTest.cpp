// The process's top-level windows as the adapter handlers walk them (enumeration, thread and
// process ids, titles, closing from the callback) and the application-wide wait cursor.
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CWaitCursor.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr UINT kTemplate = 1017;

class Titled : public CDialog {
public:
    // Keeps only the pointer, not a copy of the text, so the string must outlive the dialog; the
    // tests pass literals, which last as long as the program.
    explicit Titled(const wchar_t* title) : CDialog(kTemplate), m_title(title) {}
    BOOL OnInitDialog() override {
        // Set during initialisation, so the title can already be read when Create returns.
        SetWindowText(m_title);
        return CDialog::OnInitDialog();
    }

private:
    const wchar_t* m_title;
};

// The lambda captures nothing because EnumWindows takes a plain function pointer; the address of
// the local vector travels through LPARAM instead. That holds only because the walk is over before
// EnumWindows returns.
std::vector<CWnd*> Enumerate() {
    std::vector<CWnd*> seen;
    EnumWindows([](HWND wnd, LPARAM lParam) -> BOOL {
        // A window handle converts back to the CWnd it stands for, so the tests can compare the
        // result with the addresses of their own objects.
        reinterpret_cast<std::vector<CWnd*>*>(lParam)->push_back(static_cast<CWnd*>(wnd));
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seen));
    return seen;
}

class TopLevelWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guitest::EnsureApp(); }
};

TEST_F(TopLevelWindows, AreEnumeratedOldestFirstWithoutTheirControls) {
    Titled main(L"TUL"), notice(L"notice"), box(L"box");
    ASSERT_TRUE(main.Create(kTemplate));
    ASSERT_TRUE(notice.Create(kTemplate));
    ASSERT_TRUE(box.Create(kTemplate));
    notice.ShowWindow(SW_SHOW);  // shown or hidden, each is there
    // Compares the whole list, so a window left open by another test would fail here as well as a
    // wrong order or a listed control.
    EXPECT_EQ(Enumerate(), (std::vector<CWnd*>{&main, &notice, &box}));
    box.DestroyWindow();
    EXPECT_EQ(Enumerate(), (std::vector<CWnd*>{&main, &notice}));

    int calls = 0;
    // The first call raises the count from 0 to 1, and 1 < 1 is FALSE. Two windows are still open,
    // so a walk that ignored the answer would end with 2.
    EnumWindows([](HWND, LPARAM lParam) -> BOOL { return ++*reinterpret_cast<int*>(lParam) < 1; }, reinterpret_cast<LPARAM>(&calls));
    EXPECT_EQ(calls, 1);  // FALSE stops the walk
}

TEST_F(TopLevelWindows, GiveTheirTitleThreadAndProcess) {
    Titled main(L"TUL Utility");
    ASSERT_TRUE(main.Create(kTemplate));
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(&main, &pid);
    EXPECT_NE(thread, 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    Titled other(L"other");
    ASSERT_TRUE(other.Create(kTemplate));
    // The process id is optional: with nullptr only the thread id is returned, and it is the same
    // for both windows because one thread made them.
    EXPECT_EQ(GetWindowThreadProcessId(&other, nullptr), thread);

    wchar_t text[260];
    EXPECT_EQ(GetWindowTextW(&main, text, 260), 11);
    EXPECT_STREQ(text, L"TUL Utility");
    // The size counts the terminator: 4 leaves room for three characters, so the title is cut to
    // "TUL" and 3 is returned.
    EXPECT_EQ(GetWindowTextW(&main, text, 4), 3);
    EXPECT_STREQ(text, L"TUL");
    main.DestroyWindow();
    EXPECT_EQ(GetWindowThreadProcessId(&main, &pid), 0u);
}

// What the adapter handlers do: every window of this process but the main one is sent WM_CLOSE.
BOOL CloseOthers(HWND wnd, LPARAM lParam) {
    // Starts at 0 so that a window without an answer cannot match the process id passed in lParam.
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    wchar_t title[260];
    GetWindowTextW(wnd, title, 260);
    // SendMessage returns only after the window has handled WM_CLOSE, so windows disappear while
    // EnumWindows is still walking over them.
    if (pid == static_cast<DWORD>(lParam) && std::wstring(title) != L"TUL") SendMessage(wnd, WM_CLOSE, 0, 0);
    return TRUE;
}

TEST_F(TopLevelWindows, ACallbackMayCloseTheWindowsItIsGiven) {
    Titled main(L"TUL"), first(L"first"), second(L"second");
    CWnd plain;  // a window without a dialog's close handling: WM_CLOSE destroys it
    plain.AttachWidget(new QWidget, nullptr, 0, 0);
    plain.SetWindowText(L"plain");
    ASSERT_TRUE(main.Create(kTemplate));
    ASSERT_TRUE(first.Create(kTemplate));
    ASSERT_TRUE(second.Create(kTemplate));
    // Only this dialog is shown, so that its hiding can be observed below.
    first.ShowWindow(SW_SHOW);
    EnumWindows(&CloseOthers, static_cast<LPARAM>(getpid()));
    EXPECT_FALSE(plain.IsWindow());
    EXPECT_FALSE(first.IsWindowVisible());  // a modeless dialog's Cancel hides it
    EXPECT_TRUE(main.IsWindow());
}

// ---- the wait cursor ----

Qt::CursorShape Shown() { return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor; }

TEST(WaitCursor, IsOnWhileAnyUserHoldsItAndCountsNesting) {
    guitest::EnsureApp();
    CWnd wnd;
    wnd.AttachWidget(new QWidget, nullptr, 0, 0);
    // The override cursor belongs to the whole application, so the test needs to start with none
    // set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        // Holders so far: outer makes one, this call two, inner three. They go in reverse, and the
        // cursor may vanish only when outer, the last one, is destroyed.
        wnd.BeginWaitCursor();
        {
            CWaitCursor inner;
            QApplication::changeOverrideCursor(Qt::PointingHandCursor);  // a control set its own
            inner.Restore();
            EXPECT_EQ(Shown(), Qt::WaitCursor);
        }
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        wnd.EndWaitCursor();
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    wnd.EndWaitCursor();  // one end too many changes nothing
    wnd.RestoreWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Shows that the surplus end was not counted: had it taken the count to -1, this call would
    // only reach 0 and no wait cursor would appear.
    wnd.BeginWaitCursor();
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    wnd.EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
