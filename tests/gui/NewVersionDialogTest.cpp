// The new-version question and the installer download dialog.
#include "app/CDownloadProDlg.h"
#include "app/CErrorDlg.h"
#include "app/CNewVerDlg.h"
#include "app/ProgramVersion.h"
#include "core/base/ovSiteConfig.h"
#include "core/runtime/ovAppCore.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/web/StubHttpServer.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"
#include "tests/gui/GuiSupport.h"
#include "tests/unit/app/SigningKey.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The server and the temp paths here are UTF-8 std::string while the dialogs and their download
// source take wide strings, so Source() and the slow-transfer test convert through this.
std::wstring W(const std::string& s) { return text::FromUtf8(s); }

// A control that isn't there yields a marker text instead of a null dereference, so the comparison
// fails with a readable value and the remaining checks still run. ClientRectOf and Button have no
// such fallback: the ids given to them must exist.
std::wstring Text(CWnd* dlg, UINT id) {
    CWnd* c = dlg->GetDlgItem(static_cast<int>(id));
    return c ? c->GetWindowText().str() : L"<missing>";
}

// GetWindowRect gives screen coordinates. They are moved into the dialog's client space so that
// the expected rectangles hold wherever the window system puts the dialog.
CRect ClientRectOf(CWnd* dlg, UINT id) {
    CRect rc;
    dlg->GetDlgItem(static_cast<int>(id))->GetWindowRect(&rc);
    dlg->ScreenToClient(&rc);
    return rc;
}

QWidget* Button(QWidget* modal, int id) { return CWnd::FromWidget(modal)->GetDlgItem(id)->Widget(); }

TEST(NewVersionQuestion, LayoutLinkAndResults) {
    guitest::EnsureApp();
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::string dir = fs::temp_directory_path() / ("tul-newver-" + std::to_string(getpid()));
    fs::create_directories(dir);
    UseTestSiteConfig(dir, "UpdateHost=updates.tul.test");
    const ProgramVersion v = ProgramVersion::Read();
    // The link is expected to combine the configured UpdateHost with the running version, so
    // version 1.2.3 gives the path tul/1.2.3/releasenote.pdf. Reading the version here keeps the
    // test valid when it is raised.
    const std::wstring note = FormatW(L"http://updates.tul.test/tul/%d.%d.%d/releasenote.pdf", v.major, v.minor, v.build);

    // One way to close the question. The act runs inside the modal loop once the checks are
    // through and has to end the dialog, because DoModal returns only then.
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
        INT_PTR result;
    };
    const Case cases[] = {
        {"ok", [](QWidget* m) { QTest::mouseClick(Button(m, IDOK), Qt::LeftButton); }, IDOK},
        {"cancel", [](QWidget* m) { QTest::mouseClick(Button(m, IDCANCEL), Qt::LeftButton); }, IDCANCEL},
        {"enter", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); }, IDOK},
        {"esc", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNewVerDlg dlg;
        // Set only when the callback has got through its checks. A dialog that ended without the
        // callback could still return the expected result, and this flag tells the two apart.
        bool checked = false;
        // Registered before DoModal, which blocks until the dialog ends; everything that looks at
        // the open dialog has to run from this callback.
        guitest::WhenModal([&](QWidget* modal) {
            CWnd* w = CWnd::FromWidget(modal);
            CRect outer, client;
            w->GetWindowRect(&outer);
            w->GetClientRect(&client);
            EXPECT_EQ(outer.Width(), CNewVerDlg::kWidth);
            EXPECT_EQ(outer.Height(), CNewVerDlg::kHeight);
            EXPECT_EQ(w->GetWindowText().str(), L"");
            EXPECT_EQ(Text(w, 4102), L"New version is available!");
            EXPECT_EQ(Text(w, 4103), L"A new version of TUL (\"Release Note\") Utility is available.");
            EXPECT_EQ(Text(w, 4104), L"Would you like to download it now?");
            // The whole sentence in control 4103 is the link. The static_cast isn't checked at run
            // time, so that control has to stay an ovHyperLink.
            auto* link = static_cast<ovHyperLink*>(w->GetDlgItem(4103));
            EXPECT_EQ(link->GetHyperLink().str(), note);
            const int cw = client.Width(), ch = client.Height();
            // The three labels start at x = 110, are 20 high and lie 35 apart (66, 101, 136).
            // Their right edge is the client's, so they follow its width.
            EXPECT_EQ(ClientRectOf(w, 4102), CRect(110, 66, cw, 86));
            EXPECT_EQ(ClientRectOf(w, 4103), CRect(110, 101, cw, 121));
            EXPECT_EQ(ClientRectOf(w, 4104), CRect(110, 136, cw, 156));
            // Two buttons of 90 with a gap of 10 make 190, centred as one block. A client 400 wide
            // gives left = 105, so OK covers 105 to 195 and Cancel 205 to 295.
            const int left = (cw - 190) / 2;
            EXPECT_EQ(ClientRectOf(w, IDOK), CRect(left, ch - 40, left + 90, ch - 13));
            EXPECT_EQ(ClientRectOf(w, IDCANCEL), CRect(left + 100, ch - 40, left + 190, ch - 13));
            EXPECT_EQ(Text(w, IDOK), L"OK");
            EXPECT_EQ(Text(w, IDCANCEL), L"Cancel");
            QImage img = guitest::Shot(modal, "newversion_question");
            EXPECT_EQ(guitest::Pixel(img, 5, 10), QColor(0, 178, 255));
            EXPECT_EQ(guitest::Pixel(img, 36 + 20, 66 + 48), QColor(240, 131, 0)) << "the warning icon";
            // Set before the act, since the act closes the dialog that the checks needed.
            checked = true;
            c.act(modal);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_TRUE(checked);
    }
    fs::remove_all(dir);
}

// The download dialog against nginx: a signed installer ends it with IDOK at 100 %; a refused
// one shows the error box and waits at 0 % for Cancel.
class DownloadDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        // Only root may bind port 80 by default. The skip comes before the server is created and
        // keeps the test body from running, so no body ever meets the null server pointer.
        if (geteuid() != 0) GTEST_SKIP() << "needs root for port 80";
        server = std::make_unique<TestWebServer>("location /tul/ { }\n");
        ASSERT_TRUE(server->Running()) << server->Error();
        dir = server->Dir();
        // Nothing but the installer script writes this file, so its presence shows that the
        // installer was started and its absence that it wasn't.
        marker = dir + "/installed";
        // A working shell script, so starting it leaves the marker. The 2000 '#' form one shell
        // comment that pads the file, which gives the slow-transfer test enough bytes to send the
        // first 1560 of them.
        installer = "#!/bin/sh\necho installed > " + marker + "\n" + std::string(2000, '#') + "\n";
        server->WriteDoc("tul/1.2.3/next", installer);
    }
    // The path here has to match the one SetUp writes the installer under. The public text of key
    // tells the dialog whose signature to accept, which is why signing with another key makes a
    // download fail.
    InstallerDownload::Source Source() const {
        return {W(server->Address()), L"tul/1.2.3/next", W(dir + "/setup.exe"), key.PublicText()};
    }

    std::unique_ptr<TestWebServer> server;
    SigningKey key;
    std::string dir, marker, installer;
};

TEST_F(DownloadDialogTest, SignedInstallerEndsWithOk) {
    server->WriteDoc("tul/1.2.3/next.sig", key.SignInstaller("tul/1.2.3/next", installer));
    CDownloadProDlg dlg(Source());
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* w = CWnd::FromWidget(modal);
        CRect outer;
        w->GetWindowRect(&outer);
        EXPECT_EQ(outer.Width(), CDownloadProDlg::kWidth);
        EXPECT_EQ(outer.Height(), CDownloadProDlg::kHeight);
        EXPECT_EQ(w->GetWindowText().str(), L"Information");
        EXPECT_EQ(Text(w, 4085), L"Downloading...");
        guitest::Shot(modal, "newversion_download");
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The installer may write its marker after DoModal has returned, so the file is polled for
    // instead of being looked up once.
    EXPECT_TRUE(guitest::WaitFor([&] { return fs::exists(marker); }));
}

TEST_F(DownloadDialogTest, RefusedInstallerShowsTheBoxAndWaitsForCancel) {
    // The signature is well formed and covers the right path and bytes; only the signer differs
    // from the key in Source(), so the key alone causes the refusal.
    SigningKey other;
    server->WriteDoc("tul/1.2.3/next.sig", other.SignInstaller("tul/1.2.3/next", installer));
    CDownloadProDlg dlg(Source());
    // Both texts stay empty when no error box is ever found, so the comparisons at the end fail in
    // that case.
    std::wstring title, message;
    int progress = -1;
    // The error box opens over the progress dialog, which may not have been seen yet.
    QTimer timer;
    // Each tick looks at the topmost modal window until it is a visible CErrorDlg. With no window,
    // or with the progress dialog on top, the dynamic_cast gives null and the tick does nothing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        CWnd* b = box && box->isVisible() ? CWnd::FromWidget(box) : nullptr;
        if (!dynamic_cast<CErrorDlg*>(b)) return;
        // Stopped before the key press and the click, so that no later tick runs these steps a
        // second time.
        timer.stop();
        title = Text(b, 4095);
        message = Text(b, 4096);
        guitest::Shot(box, "newversion_refused_box");
        // The box's texts have been read by now, as Return closes it. It has to go first: while it
        // is open, the progress dialog behind it is blocked and would not take the click on
        // Cancel.
        QTest::keyClick(box, Qt::Key_Return);
        QWidget* progressDlg = dlg.Widget();
        progress = dlg.GetProgress();
        guitest::Shot(progressDlg, "newversion_refused_waiting");
        QTest::mouseClick(Button(progressDlg, IDCANCEL), Qt::LeftButton);
    });
    timer.start(5);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(title, L"Error");
    EXPECT_EQ(message, L"Network connection failed");
    EXPECT_LT(progress, 100);
    // A refused download leaves neither the target file on disk nor a trace of having been
    // started.
    EXPECT_FALSE(fs::exists(dir + "/setup.exe"));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(DownloadDialogTest, CancelOnASlowTransferStartsNothing) {
    const std::string address = TestLoopbackAddress(3);
    // The header promises 4000 bytes but only 1560 follow, so the transfer can't complete. The
    // progress therefore halts at 1560 * 100 / 4000 = 39.
    StubHttpServer stub(address, "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + installer.substr(0, 1560), true);
    ASSERT_TRUE(stub.Listening());
    InstallerDownload::Source source = Source();
    // Only the host is exchanged for the stub's; path, target file and key stay those of the other
    // tests.
    source.host = W(address);
    CDownloadProDlg dlg(source);
    int progress = -1;
    guitest::WhenModal([&](QWidget* modal) {
        auto* d = static_cast<CDownloadProDlg*>(CWnd::FromWidget(modal));
        // Six reads of 260 of the 4000 bytes come; the rest never does.
        EXPECT_TRUE(guitest::WaitFor([&] { return d->GetProgress() == 39; }));
        progress = d->GetProgress();
        guitest::Shot(modal, "newversion_downloading");
        QTest::mouseClick(Button(modal, IDCANCEL), Qt::LeftButton);
    });
    // The dialog has to return although the transfer is still short of its promised length.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(progress, 39);
    EXPECT_FALSE(fs::exists(marker));
}

} // namespace
