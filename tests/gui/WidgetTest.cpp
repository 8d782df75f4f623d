// Widget library controls: the skinned button's faces, the link's address check and its page
// opener, the legend tool tip's display query, and mouse input reaching PreTranslateMessage once
// per event.
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CFileDialog.h"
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
    LRESULT answer = 0;
    int queries = 0;
    int moves = 0;
    std::vector<UINT> clicks;
    void OnQuery(NMHDR* hdr, LRESULT* result) {
        ++queries;
        EXPECT_NE(reinterpret_cast<NM_TOOLTIP_DISPLAY*>(hdr)->pt, nullptr);
        *result = answer;
    }
    void OnOk() { clicks.push_back(IDOK); }
    BOOL PreTranslateMessage(UIMSG* msg) override {
        if (msg->message == WM_MOUSEMOVE) ++moves;
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_NOTIFY(UDM_TOOLTIP_DISPLAY, 0, &Host::OnQuery)
    ON_BN_CLICKED(IDOK, &Host::OnOk)
END_MESSAGE_MAP()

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
    button.MoveWindow(20, 20, 90, 27);
    button.SetTextColor(RGB(255, 255, 255));
    host.ShowWindow(SW_SHOW);
    auto* qb = qobject_cast<QPushButton*>(button.Widget());
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_normal").pixelColor(8, 6), QColor(0, 178, 255));
    qb->setDown(true);
    EXPECT_EQ(button.CurrentFace(), CxSkinButtonII::Pressed);
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_pressed").pixelColor(8, 6), QColor(0, 121, 255));
    qb->setDown(false);
    button.EnableWindow(FALSE);
    EXPECT_EQ(guitest::Shot(button.Widget(), "skin_disabled").pixelColor(8, 6), QColor(180, 180, 180));
    button.EnableWindow(TRUE);
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    EXPECT_EQ(host.clicks, std::vector<UINT>{IDOK});
    EXPECT_FALSE(button.SetSkinByPNG(nullptr, 2999, 0, 0, 0, 0, 0));
}

TEST_F(Widgets, TheLinkOpensOnlyWebAddressesThroughThePageOpener) {
    std::vector<std::wstring> opened;
    shell::SetPageOpener([&](std::wstring_view address) {
        opened.emplace_back(address);
        return true;
    });
    Host host;
    ovHyperLink link;
    ASSERT_TRUE(link.CreateControl({4100, res::DlgKind::Static, 5, 5, 100, 10, L"", SS_NOTIFY | WS_VISIBLE}, &host));
    link.SetLinkText(L"Release Note");
    EXPECT_EQ(link.GetWindowText().str(), L"Release Note");
    for (const wchar_t* address : {L"file:///etc/passwd", L"javascript:alert(1)", L"", L"ftp://192.0.2.1/x"}) {
        link.SetHyperLink(address);
        EXPECT_FALSE(link.Open()) << text::ToUtf8(address);
    }
    EXPECT_TRUE(opened.empty());
    link.SetHyperLink(L"http://192.0.2.1/tul/1.0.0/releasenote.pdf");
    host.ShowWindow(SW_SHOW);
    QTest::mouseClick(link.Widget(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::wstring>{L"http://192.0.2.1/tul/1.0.0/releasenote.pdf"});
    shell::SetPageOpener(nullptr);
}

TEST_F(Widgets, TheLegendShowsOnlyWhenTheOwnerSaysSo) {
    Host host;
    host.ShowWindow(SW_SHOW);
    CxToolTip tip;
    ASSERT_TRUE(tip.Create(&host, TRUE));
    tip.SetDelayTime(3, 200);
    tip.AddTool(&host, CRect(0, 0, 300, 200));
    tip.SetNotify(TRUE);
    for (const wchar_t* caption : {L"SKC/Controller discovery enabled", L"Controller discovery enabled"}) tip.AddCaptions(caption);
    host.answer = 0;
    tip.ShowAt(CPoint(50, 50));
    EXPECT_FALSE(tip.IsShown());
    host.answer = 1;
    tip.ShowAt(CPoint(50, 50));
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(host.queries, 2);
    guitest::Shot(tip.Widget(), "legend_tooltip");
    UIMSG press;
    press.hwnd = &host;
    press.message = WM_LBUTTONDOWN;
    tip.RelayEvent(&press);
    EXPECT_FALSE(tip.IsShown());
    EXPECT_EQ(tip.GetInitialDelay(), 200u);
}

TEST_F(Widgets, EveryMouseMoveIsPreTranslatedOnce) {
    Host host;
    host.ShowWindow(SW_SHOW);
    for (int i = 0; i < 5; ++i) QTest::mouseMove(host.Widget(), QPoint(10 + i * 7, 20 + i * 3));
    EXPECT_TRUE(guitest::WaitFor([&] { return host.moves >= 4; }));
    EXPECT_LE(host.moves, 5);
}

TEST_F(Widgets, FileFiltersAndTheDpiOverride) {
    EXPECT_EQ(CFileDialog::QtFilter(L"Config files (*.cfg)|*.cfg||"), QStringLiteral("Config files (*.cfg)"));
    EXPECT_EQ(CFileDialog::QtFilter(L"Comma Separated Value File (*.csv)|*.csv|All Files (*.*)|*.*||"),
              QStringLiteral("Comma Separated Value File (*.csv);;All Files (*.*)"));
    EXPECT_EQ(CFileDialog::QtFilter(L"Images|*.png;*.bmp||"), QStringLiteral("Images (*.png *.bmp)"));
    AfxSetDpiOverride(144);
    EXPECT_EQ(AfxGetDpi(), 144);
    AfxSetDpiOverride(0);
    EXPECT_GT(AfxGetDpi(), 0);
}

} // namespace
