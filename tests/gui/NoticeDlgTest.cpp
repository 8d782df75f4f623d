// The closing notice, painted before the caller's work without any queued message running, and
// the AP Wizard notice at four screen DPIs with the ways it closes.
#include "app/CAPWDlg.h"
#include "app/CLangHelper.h"
#include "app/CloseDlg.h"
#include "platform/mfc/AfxUi.h"
#include "res/DialogTemplate.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LangFolder.h"
#include "tests/gui/PageRecorder.h"

#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Counting starts here, so earlier paints are left out. Qt drops the filter when the counter
    // is destroyed, which lets it live on the stack.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes the event on, so the widget still paints itself; true would swallow
    // the paint being counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

// A window whose posted message records how many paints the notice had when it ran.
class Probe : public CWnd {
public:
    // Only notes that the message was delivered. The test reads the flag before and after it lets
    // the queue run.
    LRESULT OnProbe(WPARAM, LPARAM) {
        ran = true;
        return 0;
    }
    bool ran = false;
    DECLARE_MESSAGE_MAP()
};

// 0x0400 is WM_USER, where the message numbers free for a window's own use begin.
constexpr UINT WM_PROBE = 0x0400 + 7;

BEGIN_MESSAGE_MAP(Probe, CWnd)
    ON_MESSAGE(WM_PROBE, &Probe::OnProbe)
END_MESSAGE_MAP()

struct NoticeCase {
    // Becomes part of the test's name, where googletest takes only letters, digits and
    // underscores.
    std::string name;
    std::wstring text;  // given to SetText; empty: none
    bool german;        // a current language that translates 7204
    std::wstring shown;
};

class ClosingNotice : public ::testing::TestWithParam<NoticeCase> {
protected:
    void SetUp() override { guitest::EnsureApp(); }
    guitest::LangFolder m_folder;
};

TEST_P(ClosingNotice, IsPaintedBeforeTheCallersWorkWithoutRunningQueuedMessages) {
    const NoticeCase& c = GetParam();
    // The file has to be in the folder before Load selects the language. The English case needs
    // none, as its expected text is the built-in one.
    if (c.german) m_folder.Install("de-DE.cfg", L"[de-DE]\r\nIDS_LANGUAGE_NAME=Deutsch\r\nIDS_TUL_CLOSE=TUL wird beendet\r\n");
    auto lang = m_folder.Load(c.german ? L"de-DE" : L"en-US");

    Probe probe;
    probe.AttachWidget(new QWidget, nullptr, 0, 0);
    // Posted before the notice exists, so the message is already waiting all the while the notice
    // is created, shown and painted. If one of those steps ran the message queue, the probe would
    // notice.
    ASSERT_TRUE(probe.PostMessage(WM_PROBE));

    CloseDlg notice(nullptr);
    // An empty text means that SetText isn't called at all, which leaves the notice to its
    // default. The tftp case sets a text while German is current, so the given text has to win
    // over the translation.
    if (!c.text.empty()) notice.SetText(c.text);
    ASSERT_TRUE(notice.Create(1020, nullptr));
    CWnd* text = notice.GetDlgItem(4100);
    ASSERT_NE(text, nullptr);
    // Attached before ShowWindow so that the first paint counts, and to the text control instead
    // of the dialog, so that a painted frame with a blank text wouldn't do.
    PaintCounter paints(text->Widget());
    notice.CenterWindow();
    notice.ShowWindow(SW_SHOW);
    // UpdateWindow has to paint at once, without a return to the event loop.
    notice.UpdateWindow();
    // The caller's work starts here: the notice is on screen, the posted message still waits.
    EXPECT_GE(paints.count, 1);
    EXPECT_FALSE(probe.ran);
    EXPECT_EQ(probe.GetPostedCount(), 1u);
    EXPECT_EQ(text->GetWindowText().str(), c.shown);
    EXPECT_TRUE(notice.IsWindowVisible());
    CRect client;
    notice.GetClientRect(&client);
    EXPECT_EQ(client.Width(), res::DluToPixelX(246));
    EXPECT_EQ(client.Height(), res::DluToPixelY(47));
    guitest::Shot(notice.Widget(), "closing_notice_" + c.name);
    notice.DestroyWindow();
    // With the notice gone the event loop may run, and the message arrives: it was held back, not
    // lost.
    EXPECT_TRUE(guitest::WaitFor([&] { return probe.ran; }));
    probe.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Texts, ClosingNotice,
                         ::testing::Values(NoticeCase{"default", L"", false, L"Closing TUL"},
                                           NoticeCase{"default_german", L"", true, L"TUL wird beendet"},
                                           NoticeCase{"tftp", L"Initializing Orvex TFTP service", true, L"Initializing Orvex TFTP service"}),
                         [](const ::testing::TestParamInfo<NoticeCase>& i) { return i.param.name; });

struct ApwCase {
    int dpi;
    std::string close;  // "ok", "enter", "esc"
    // The top of OK in client pixels. It doesn't scale with the DPI but takes one of two values:
    // 166 at 96 and 120, 200 at 144 and 192.
    int top;
    INT_PTR result;
};

class ApWizardNotice : public ::testing::TestWithParam<ApwCase> {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        // Set before the test body builds the dialog, which takes its size from it.
        AfxSetDpiOverride(GetParam().dpi);
    }
    // The override outlasts the dialog, so it is cleared with 0; otherwise later tests in the same
    // process would run at this DPI.
    void TearDown() override { AfxSetDpiOverride(0); }
    guitest::PageRecorder m_pages{"ApWizardPage=https://downloads.test.invalid/apwizard"};
};

TEST_P(ApWizardNotice, PlacesOkByDpiAndLinksToTheConfiguredPage) {
    const ApwCase& c = GetParam();
    CAPWDlg notice;
    bool checked = false;
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* dlg = CWnd::FromWidget(modal);
        CRect client, ok;
        dlg->GetClientRect(&client);
        // The template's size at the DPI.
        EXPECT_EQ(client.Width(), res::DluToPixelX(333) * c.dpi / 96);
        // At 144 DPI the client is one and a half times its size at 96, at 192 twice.
        EXPECT_EQ(client.Height(), res::DluToPixelY(102) * c.dpi / 96);
        EXPECT_TRUE(modal->windowFlags() & Qt::FramelessWindowHint);
        dlg->GetDlgItem(IDOK)->GetWindowRect(&ok);
        dlg->ScreenToClient(&ok);
        // OK stays 90 by 27 at every DPI and centred in the scaled width.
        EXPECT_EQ(ok, CRect((client.Width() - 90) / 2, c.top, (client.Width() - 90) / 2 + 90, c.top + 27));
        EXPECT_EQ(dlg->GetDlgItem(4086)->GetWindowText().str(), L"Install Orvex AP Wizard (APW) is required to run this application.");
        EXPECT_EQ(dlg->GetDlgItem(4087)->GetWindowText().str(),
                  L"Please go to \"Orvex AP Wizard download page\" to download the software.");
        QImage img = guitest::Shot(modal, "apw_" + std::to_string(c.dpi) + "_" + c.close);
        EXPECT_EQ(guitest::Pixel(img, 5, 10), QColor(0, 178, 255));
        EXPECT_EQ(guitest::Pixel(img, ok.left + 8, ok.top + 6), QColor(0, 178, 255));
        // The link is clicked before the closing action, while the dialog is open, and clicking it
        // must not end the dialog: the close that follows decides the result.
        QTest::mouseClick(dlg->GetDlgItem(4087)->Widget(), Qt::LeftButton, {}, QPoint(20, 5));
        checked = true;
        if (c.close == "ok") QTest::mouseClick(dlg->GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
        else QTest::keyClick(modal, c.close == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(notice.DoModal(), c.result);
    EXPECT_TRUE(checked);
    // Exactly one page: the link opened it once, and closing the dialog opened none.
    EXPECT_EQ(m_pages.opened, std::vector<std::wstring>{L"https://downloads.test.invalid/apwizard"});
}

INSTANTIATE_TEST_SUITE_P(Dpi, ApWizardNotice,
                         ::testing::Values(ApwCase{96, "ok", 166, IDOK}, ApwCase{120, "enter", 166, IDOK},
                                           ApwCase{144, "esc", 200, IDCANCEL}, ApwCase{192, "ok", 200, IDOK}),
                         [](const ::testing::TestParamInfo<ApwCase>& i) {
                             return std::to_string(i.param.dpi) + "_" + i.param.close;
                         });

} // namespace
