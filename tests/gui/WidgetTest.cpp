// Widget library controls: the skinned button's faces, the transparent check box, the link's
// address check and its page opener, the legend tool tip's display query, mouse input reaching
// PreTranslateMessage once per event with its flags, and the client DC's copy of a window's own
// pixels.
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CClientDC.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/WndHost.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "platform/widgetkit/CTransParentButton.h"
#include "platform/widgetkit/CxSkinButtonII.h"
#include "platform/widgetkit/CxToolTip.h"
#include "platform/widgetkit/ovHyperLink.h"
#include "platform/win32/PageOpener.h"
#include "platform/win32/TextCodec.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Host : public CWnd {
public:
    Host() {
        AttachWidget(new QWidget, nullptr, 0, 0);
        Widget()->resize(300, 200);
    }
    // What OnQuery hands back to the tool tip: 0 keeps it hidden, 1 lets it show.
    LRESULT answer = 0;
    int queries = 0;
    int moves = 0;
    std::vector<WPARAM> pressFlags;
    std::vector<UINT> clicks;
    void OnQuery(NMHDR* hdr, LRESULT* result) {
        ++queries;
        // Checked inside the handler because the notification structure is only at hand during the
        // call.
        EXPECT_NE(reinterpret_cast<NM_TOOLTIP_DISPLAY*>(hdr)->pt, nullptr);
        *result = answer;
    }
    void OnOk() { clicks.push_back(IDOK); }
    // Only counts and records; FALSE lets the message go on to its normal handling, so watching
    // does not change what the controls receive.
    BOOL PreTranslateMessage(UIMSG* msg) override {
        if (msg->message == WM_MOUSEMOVE) ++moves;
        if (msg->message == WM_LBUTTONDOWN) pressFlags.push_back(msg->wParam);
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_NOTIFY(UDM_TOOLTIP_DISPLAY, 0, &Host::OnQuery)
    ON_BN_CLICKED(IDOK, &Host::OnOk)
END_MESSAGE_MAP()

// A window that paints its background red and records clicks.
class RedHost : public CWnd {
public:
    RedHost() {
        AttachWidget(new WndHost<QWidget>, nullptr, 0, 0);
        Widget()->resize(300, 200);
    }
    std::vector<UINT> clicks;
    void OnOk() { clicks.push_back(IDOK); }
    // Fills the entire client area, so a pixel that is not red was drawn by something else. TRUE
    // reports the background as done.
    BOOL OnEraseBkgnd(CDC* dc) {
        CRect rc;
        GetClientRect(&rc);
        dc->FillSolidRect(rc, RGB(255, 0, 0));
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RedHost, CWnd)
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDOK, &RedHost::OnOk)
END_MESSAGE_MAP()

// Whether every pixel of the resource that is not white shows at (x, y) of the picture.
bool ShowsImage(const QImage& picture, int x, int y, UINT id) {
    // White pixels of the resource are skipped, since the background may show through there. The
    // others must match exactly in their lower 24 bits; the mask 0xFFFFFF drops the top byte,
    // which holds no colour in RGB32.
    CGdiPlusBitmapResource png;
    png.Load(id, L"PNG");
    const QImage want = png.Image().convertToFormat(QImage::Format_RGB32);
    for (int py = 0; py < want.height(); ++py)
        for (int px = 0; px < want.width(); ++px)
            if ((want.pixel(px, py) & 0xFFFFFF) != 0xFFFFFF && (picture.pixel(x + px, y + py) & 0xFFFFFF) != (want.pixel(px, py) & 0xFFFFFF))
                return false;
    return true;
}

class Widgets : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApp(); }
};

TEST_F(Widgets, TheSkinnedButtonShowsTheFaceOfItsState) {
    Host host;
    CxSkinButtonII button;
    ASSERT_TRUE(button.CreateControl({IDOK, res::DlgKind::PushButton, 10, 10, 52, 14, L"OK", BS_OWNERDRAW | WS_VISIBLE}, &host));
    button.SetTransparentBG(RGB(255, 255, 255));
    ASSERT_TRUE(button.SetSkinByPNG(nullptr, 3029, 3030, 3031, 3032, 3033, 0, 0, 0, 0));
    // Fixes the size in pixels, so that the point (8, 6) sampled below lies on the same spot of
    // the face in each state.
    button.MoveWindow(20, 20, 90, 27);
    button.SetTextColor(RGB(255, 255, 255));
    host.ShowWindow(SW_SHOW);
    auto* qb = qobject_cast<QPushButton*>(button.Widget());
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_normal").pixelColor(8, 6), QColor(0, 178, 255));
    // setDown changes the state without emitting a click, so host.clicks is still empty when the
    // real click comes.
    qb->setDown(true);
    EXPECT_EQ(button.CurrentFace(), CxSkinButtonII::Pressed);
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_pressed").pixelColor(8, 6), QColor(0, 121, 255));
    qb->setDown(false);
    button.EnableWindow(FALSE);
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_disabled").pixelColor(8, 6), QColor(180, 180, 180));
    // Needed before the click: Qt does not deliver mouse input to a disabled widget.
    button.EnableWindow(TRUE);
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    EXPECT_EQ(host.clicks, std::vector<UINT>{IDOK});
    // A face that cannot be loaded must be reported through the return value.
    EXPECT_FALSE(button.SetSkinByPNG(nullptr, 2999, 0, 0, 0, 0, 0));
}

TEST_F(Widgets, TheTransparentCheckBoxDrawsItsBoxLeftOfItsCaption) {
    RedHost host;
    CTransParentButton box;
    ASSERT_TRUE(box.CreateControl({IDOK, res::DlgKind::CheckBox, 5, 5, 120, 10, L"Apply to all", BS_AUTOCHECKBOX | WS_VISIBLE}, &host));
    box.MoveWindow(10, 10, 200, 15);
    host.ShowWindow(SW_SHOW);
    box.SetCheck(BST_CHECKED);
    // The host is captured rather than the button, because transparency shows only together with
    // what the parent painted. The coordinates below are therefore the host's.
    QImage shot = guitest::Shot(host.Widget(), "transparent_check_ticked");
    EXPECT_TRUE(ShowsImage(shot, 10, 11, 3023));
    // The point (110, 11) lies inside the check box, which spans x 10 to 209 and y 10 to 24, yet
    // it must have the host's red.
    EXPECT_EQ(QColor(shot.pixel(10 + 100, 10 + 1)), QColor(255, 0, 0)) << "no background of its own";
    QTest::mouseClick(box.Widget(), Qt::LeftButton);
    EXPECT_EQ(box.GetCheck(), BST_UNCHECKED);
    // One entry only: the click was notified, while the earlier SetCheck sent no notification.
    EXPECT_EQ(host.clicks, std::vector<UINT>{IDOK});
    EXPECT_TRUE(ShowsImage(guitest::Shot(host.Widget(), "transparent_check_empty"), 10, 11, 3022));
}

TEST_F(Widgets, AClientDcHoldsWhatTheWindowPaintsWithoutItsChildren) {
    RedHost host;
    auto* child = new QWidget(host.Widget());
    child->setGeometry(50, 50, 40, 40);
    // Without this Qt would leave the child's background unpainted and the host's red would show
    // through, making the green check below fail.
    child->setAutoFillBackground(true);
    QPalette pal = child->palette();
    pal.setColor(QPalette::Window, Qt::green);
    child->setPalette(pal);
    host.ShowWindow(SW_SHOW);
    // First proves that the child really covers this point on the screen, otherwise the red found
    // at the end would say nothing.
    EXPECT_EQ(guitest::Shot(host.Widget(), "client_dc_window").pixelColor(60, 60), QColor(Qt::green));
    CClientDC dc(&host);
    CBitmap copy;
    copy.CreateCompatibleBitmap(&dc, 10, 10);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    mem.SelectObject(&copy);
    // Copies the window's pixels 55 to 64 in both directions, all of them under the child. Pixel
    // (5, 5) of the copy is therefore the window's (60, 60), green in the picture above but red in
    // what the window paints itself.
    EXPECT_TRUE(mem.BitBlt(0, 0, 10, 10, &dc, 55, 55, SRCCOPY));
    // Takes the bitmap out of the memory DC before its pixels are read; the cast selects the
    // overload for bitmaps.
    mem.SelectObject(static_cast<CBitmap*>(nullptr));
    EXPECT_EQ(copy.Image()->pixelColor(5, 5), QColor(255, 0, 0));
}

TEST_F(Widgets, TheLinkOpensOnlyWebAddressesThroughThePageOpener) {
    std::vector<std::wstring> opened;
    // Replaces the opener for the whole process, so no browser starts and each address that gets
    // through is recorded.
    shell::SetPageOpener([&](std::wstring_view address) {
        opened.emplace_back(address);
        return true;
    });
    Host host;
    ovHyperLink link;
    ASSERT_TRUE(link.CreateControl({4100, res::DlgKind::Static, 5, 5, 100, 10, L"", SS_NOTIFY | WS_VISIBLE}, &host));
    link.SetLinkText(L"Release Note");
    EXPECT_EQ(link.GetWindowText().str(), L"Release Note");
    // A local file, a script, an empty address and another protocol: each must make Open return
    // false, and the check after the loop shows that the opener was not even called.
    for (const wchar_t* address : {L"file:///etc/passwd", L"javascript:alert(1)", L"", L"ftp://192.0.2.1/x"}) {
        link.SetHyperLink(address);
        EXPECT_FALSE(link.Open()) << text::ToUtf8(address);
    }
    EXPECT_TRUE(opened.empty());
    link.SetHyperLink(L"http://192.0.2.1/tul/1.0.0/releasenote.pdf");
    host.ShowWindow(SW_SHOW);
    // Goes through a real click instead of Open, so the path from mouse input to the opener is
    // covered too.
    QTest::mouseClick(link.Widget(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::wstring>{L"http://192.0.2.1/tul/1.0.0/releasenote.pdf"});
    // The opener refers to the local vector, so it must be removed before the test returns.
    shell::SetPageOpener(nullptr);
}

TEST_F(Widgets, TheLegendShowsOnlyWhenTheOwnerSaysSo) {
    Host host;
    host.ShowWindow(SW_SHOW);
    CxToolTip tip;
    ASSERT_TRUE(tip.Create(&host, TRUE));
    // The first argument selects which delay is set; 3 is the initial one, as GetInitialDelay
    // confirms at the end.
    tip.SetDelayTime(3, 200);
    tip.AddTool(&host, CRect(0, 0, 300, 200));
    // Makes the tip ask its owner through UDM_TOOLTIP_DISPLAY, which the host's message map routes
    // to OnQuery, before it appears.
    tip.SetNotify(TRUE);
    for (const wchar_t* caption : {L"SKC/Controller discovery enabled", L"Controller discovery enabled"}) tip.AddCaptions(caption);
    host.answer = 0;
    tip.ShowAt(CPoint(50, 50));
    EXPECT_FALSE(tip.IsShown());
    host.answer = 1;
    tip.ShowAt(CPoint(50, 50));
    EXPECT_TRUE(tip.IsShown());
    // One query for each ShowAt, the refused one included: the answer is asked for anew and not
    // remembered.
    EXPECT_EQ(host.queries, 2);
    guitest::Shot(tip.Widget(), "legend_tooltip");
    UIMSG press;
    press.hwnd = &host;
    press.message = WM_LBUTTONDOWN;
    // The press is built by hand and relayed directly; a button press must hide a tip that is
    // showing.
    tip.RelayEvent(&press);
    EXPECT_FALSE(tip.IsShown());
    EXPECT_EQ(tip.GetInitialDelay(), 200u);
}

TEST_F(Widgets, EveryMouseMoveIsPreTranslatedOnce) {
    Host host;
    host.ShowWindow(SW_SHOW);
    // Five different points, from (10, 20) to (38, 32), so that each call is a real movement.
    for (int i = 0; i < 5; ++i) QTest::mouseMove(host.Widget(), QPoint(10 + i * 7, 20 + i * 3));
    EXPECT_TRUE(guitest::WaitFor([&] { return host.moves >= 4; }));
    // The range 4 to 5 tolerates one move that does not arrive, but not moves that are reported
    // twice.
    EXPECT_LE(host.moves, 5);
}

TEST_F(Widgets, APressIsPreTranslatedWithItsButtonAndKeyFlags) {
    Host host;
    host.ShowWindow(SW_SHOW);
    QTest::mousePress(host.Widget(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(host.Widget(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mousePress(host.Widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 10));
    QTest::mouseRelease(host.Widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 10));
    // Only presses are recorded, so the two releases add nothing. The flags come from the state at
    // each press: the button alone, then the button with Shift.
    EXPECT_EQ(host.pressFlags, (std::vector<WPARAM>{MK_LBUTTON, MK_LBUTTON | MK_SHIFT}));
}

TEST_F(Widgets, FileFiltersAndTheDpiOverride) {
    // The MFC form is pairs of description and pattern separated by bars and closed by two. A
    // description that already names its pattern in brackets does not get it a second time.
    EXPECT_EQ(CFileDialog::QtFilter(L"Config files (*.cfg)|*.cfg||"), QStringLiteral("Config files (*.cfg)"));
    // Pairs are joined with two semicolons, and *.* becomes * so that names without a dot match as
    // well.
    EXPECT_EQ(CFileDialog::QtFilter(L"Comma Separated Value File (*.csv)|*.csv|All Files (*.*)|*.*||"),
              QStringLiteral("Comma Separated Value File (*.csv);;All Files (*)"));
    // Without brackets in the description the patterns are appended, with the semicolon between
    // them turned into the space Qt expects.
    EXPECT_EQ(CFileDialog::QtFilter(L"Images|*.png;*.bmp||"), QStringLiteral("Images (*.png *.bmp)"));
    AfxSetDpiOverride(144);
    EXPECT_EQ(AfxGetDpi(), 144);
    // Zero removes the override, which would otherwise stay in force for later tests. The real
    // value depends on the screen, so only its sign is checked.
    AfxSetDpiOverride(0);
    EXPECT_GT(AfxGetDpi(), 0);
}

} // namespace
