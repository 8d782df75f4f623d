// One real window: a message box on an X server of its own (Xvfb), opened and closed by input.
#include "app/CWarnIIDlg.h"
#include "tests/fixtures/x11/XServer.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(RealWindow, AMessageBoxOpensOnTheScreenAndClosesByInput) {
    XServer server;
    // A server that cannot be started skips the test; one that starts but does not become ready
    // fails it.
    if (!server.Started()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server.Ready());
    // Both variables must be set before EnsureApp, because Qt chooses its platform when the
    // application object is constructed. The assertion below stops the test if another platform is
    // in use.
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    guitest::EnsureApp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    CWarnIIDlg box(nullptr, 0);
    box.SetTitle(L"Warning!");
    box.SetMessage(L"TUL utility is going to clear current listed devices and rescan.\nDo you want to process ?");
    bool exposed = false;
    CRect outer;
    guitest::WhenModal([&](QWidget* modal) {
        // The window must be on the screen before it is measured and clicked. The click on Cancel
        // is what ends DoModal, so this callback is needed for the test to finish.
        exposed = QTest::qWaitForWindowExposed(modal->windowHandle());
        CWnd::FromWidget(modal)->GetWindowRect(&outer);
        guitest::Shot(modal, "xvfb_question");
        QWidget* cancel = CWnd::FromWidget(modal)->GetDlgItem(IDCANCEL)->Widget();
        QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_TRUE(exposed);
    EXPECT_EQ(outer.Width(), 360);
    EXPECT_EQ(outer.Height(), 256);
}

} // namespace
