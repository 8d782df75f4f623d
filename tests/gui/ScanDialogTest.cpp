// The scan dialog and its broadcast thread on the replaceable clock: the discovery blocks at
// 5, 10, 15 and 20 s, the bar, Cancel, refused blocks, and the thread's end steps.
#include "core/runtime/ovMessages.h"
#include "mainwnd/CProgressDlg.h"
#include "platform/win32/TickClock.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// Runs the dialog with its real thread but on the test's clock: time moves when a test writes now,
// and the queue's counts show how far the thread has come.
struct ScanFixture : ::testing::Test {
    void SetUp() override {
        guitest::EnsureApp();
        app.SetMainWnd(&window);
        // The source is called from the broadcast thread while the test writes the value, hence
        // the atomic.
        tick::SetSource([this] { return now.load(); });
    }
    void TearDown() override {
        // The source captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        tick::ResetSource();
        app.SetMainWnd(nullptr);
    }
    // Waits until the thread has taken its start time.
    void Started(const CProgressDlg& scan) {
        // If the clock were moved before the thread had read its start, the due times would shift
        // and the counts would no longer fit.
        ASSERT_TRUE(guitest::WaitFor([&] { return scan.GetTargetPercent() == 20; }));
        QTest::qWait(20);
    }
    // Moves the clock and waits until the thread queued `blocks` blocks in all.
    bool Advance(std::uint64_t to, size_t blocks) {
        now = to;
        // Refused blocks count too, so the same wait serves the test whose queue takes nothing.
        return guitest::WaitFor([&] { return app.Recorder()->Count() + static_cast<size_t>(app.Recorder()->Refused()) >= blocks; });
    }

    TestApp app;
    RecordingWindow window;
    // The start of the scan, in milliseconds. Block i is due at 100000 + 5000 * i, so the first
    // comes at 105000 and the fourth at 120000.
    std::atomic<std::uint64_t> now{100000};
};

TEST_F(ScanFixture, QueuesFourBlocksAndClosesAtOneHundred) {
    CProgressDlg scan(app, nullptr);
    std::vector<std::uint64_t> seen;
    DWORD targetAt4999 = 0;
    // Stays false if an assertion leaves the modal callback early or the callback never runs.
    bool checked = false;
    guitest::WhenModal([&](QWidget* modal) {
        CRect outer;
        CWnd::FromWidget(modal)->GetWindowRect(&outer);
        EXPECT_EQ(outer.Width(), 365);
        EXPECT_EQ(outer.Height(), 231);
        EXPECT_EQ(ControlText(modal, 4083), L"Discovery progress");
        EXPECT_EQ(CWnd::FromWidget(modal)->GetWindowText().str(), L"Discovery");
        ASSERT_TRUE(guitest::WaitFor([&] { return window.Count(WM_DISABLE_RESCAN) == 1; }));
        Started(scan);
        // One millisecond before the first block is due. The short real wait gives the thread a
        // chance to send too early.
        now = 104999;
        QTest::qWait(30);
        EXPECT_EQ(app.Recorder()->Count(), 0u);
        targetAt4999 = scan.GetTargetPercent();
        // The clock moves on after the previous block has been seen, so the thread can't skip a
        // due time.
        for (size_t i = 1; i <= 4; ++i) EXPECT_TRUE(Advance(100000 + 5000 * i, i)) << "block " << i;
        guitest::Shot(modal, "scan_dialog");
        checked = true;
    });
    EXPECT_EQ(scan.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(targetAt4999, 20u);
    EXPECT_EQ(app.Recorder()->Count(), 4u);
    // The blocks taken from the recorder belong to the test, which has to delete them.
    for (CMSGCmdBlk* b : app.Recorder()->Take()) {
        EXPECT_EQ(b->m_nCmdBlk, CMD_DISCOVERY);
        EXPECT_EQ(b->m_nCmdIndex, REQ_DISCOVERY);
        EXPECT_EQ(b->m_uState, 1u);
        EXPECT_EQ(b->m_uMsgId, WM_POLLER);
        EXPECT_EQ(b->m_pDevice, nullptr);
        delete b;
    }
    // The end steps run on the thread, so it is stopped before they are checked.
    scan.StopBroadcast();
    EXPECT_EQ(window.Count(WM_ENABLE_RESCAN), 1);
    EXPECT_EQ(app.pollersStarted.load(), 1);
}

TEST_F(ScanFixture, CancelRightAfterTheStartQueuesNothing) {
    CProgressDlg scan(app, nullptr);
    // The clock hasn't moved, so no block is due, yet the end steps must still run once.
    guitest::WhenModal([&](QWidget* modal) { ClickButton(modal, IDCANCEL); });
    EXPECT_EQ(scan.DoModal(), IDCANCEL);
    scan.StopBroadcast();
    EXPECT_EQ(app.Recorder()->Count(), 0u);
    EXPECT_EQ(window.Count(WM_DISABLE_RESCAN), 1);
    EXPECT_EQ(window.Count(WM_ENABLE_RESCAN), 1);
    EXPECT_EQ(app.pollersStarted.load(), 1);
}

TEST_F(ScanFixture, CancelAfterTwoBlocksAndEscape) {
    CProgressDlg scan(app, nullptr);
    guitest::WhenModal([&](QWidget* modal) {
        Started(scan);
        EXPECT_TRUE(Advance(105000, 1));
        EXPECT_TRUE(Advance(110000, 2));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(scan.DoModal(), IDCANCEL);
    scan.StopBroadcast();
    EXPECT_EQ(app.Recorder()->Count(), 2u);
    EXPECT_EQ(app.pollersStarted.load(), 1);
}

TEST_F(ScanFixture, RefusedBlocksAreDeletedAndTheBarGoesOn) {
    app.Recorder()->SetRefusing(true);
    CProgressDlg scan(app, nullptr);
    guitest::WhenModal([&](QWidget*) {
        Started(scan);
        for (size_t i = 1; i <= 4; ++i) EXPECT_TRUE(Advance(100000 + 5000 * i, i));
    });
    EXPECT_EQ(scan.DoModal(), IDOK);
    scan.StopBroadcast();
    EXPECT_EQ(app.Recorder()->Refused(), 4);
}

TEST_F(ScanFixture, ThreadEndsByItselfAfterFiveCycles) {
    // On the heap, so that the dialog can be destroyed before the final counts.
    auto scan = std::make_unique<CProgressDlg>(app, nullptr);
    guitest::WhenModal([&](QWidget* modal) {
        Started(*scan);
        // The callback keeps the dialog open past its fourth block, so the thread gets to a fifth
        // cycle.
        for (size_t i = 1; i <= 5; ++i) EXPECT_TRUE(Advance(100000 + 5000 * i, i));
        EXPECT_TRUE(guitest::WaitFor([&] { return app.pollersStarted.load() == 1; }));
        // The target is 20 at the start and rises by 20 a cycle: 20 + 5 * 20 = 120, past the 100
        // at which the dialog closes.
        EXPECT_EQ(scan->GetTargetPercent(), 120u);
        ClickButton(modal, IDCANCEL);
    });
    scan->DoModal();
    scan.reset();
    EXPECT_EQ(app.Recorder()->Count(), 5u);
    EXPECT_EQ(app.pollersStarted.load(), 1);
}

} // namespace
