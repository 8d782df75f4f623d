// The application object's start-up and shut-down: each object of start-up failing, the main
// window's handles while it runs, rescans, the program's own main window without an adapter, a
// termination signal, and a later start that raises the running window.
#include "app/CDownloadProDlg.h"
#include "app/CErrorDlg.h"
#include "app/CNewVerDlg.h"
#include "app/ProgramVersion.h"
#include "app/CLangHelper.h"
#include "app/CTULExecApp.h"
#include "app/CWarnIIDlg.h"
#include "mainwnd/CTULExecDlg.h"
#include "res/BuiltinStrings.h"
#include "core/base/ovSiteConfig.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/fixtures/program/BuiltProgram.h"
#include "tests/fixtures/web/TestWebServer.h"
#include "tests/unit/app/SigningKey.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the whole application object inside the test process, from start-up through its main dialog
// to shut-down, and then checks what is left. The fixture builds a private folder tree, points the
// environment at it and reloads the site configuration before an application is made. Run blocks
// until the program has ended, so whatever a test does in the middle is arranged beforehand, in
// the maker that supplies the main dialog or in a timer that watches for modal windows. Those
// callbacks store what they saw in locals of the test, which are compared once Run has returned.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Names the factory that is to give null. None leaves all five to the base class, so start-up runs
// with its real objects.
enum class Fail { None, Env, Lang, Controller, Factory, Engine };

// Replaces one object of start-up by null through the virtual factories and leaves the others
// real. One application object therefore stands for one failure, and a test makes a fresh one for
// the next.
class TestApp : public CTULExecApp {
public:
    TestApp(Fail fail, MainDlgMaker maker) : CTULExecApp(std::move(maker)), m_fail(fail) {}

protected:
    ovEnv* NewEnv() override { return m_fail == Fail::Env ? nullptr : CTULExecApp::NewEnv(); }
    std::unique_ptr<CLangHelper> NewLangHelper() override {
        return m_fail == Fail::Lang ? nullptr : CTULExecApp::NewLangHelper();
    }
    ovController* NewController() override { return m_fail == Fail::Controller ? nullptr : CTULExecApp::NewController(); }
    ovCoreFactory* NewCoreFactory() override { return m_fail == Fail::Factory ? nullptr : CTULExecApp::NewCoreFactory(); }
    IEThInterface* NewEngine() override { return m_fail == Fail::Engine ? nullptr : CTULExecApp::NewEngine(); }

private:
    Fail m_fail;
};

// A main dialog of a test that closes at once.
class ClosedDlg : public CErrorDlg {
public:
    // Returns without entering an event loop, so Run goes from start-up straight on to shut-down.
    INT_PTR DoModal() override { return IDCANCEL; }
};

// The flag is set when the maker is called, which tells whether start-up got as far as the main
// dialog. The pointer is kept in the returned function, so the bool must live as long as the
// application does.
CTULExecApp::MainDlgMaker MakeClosed(bool* made = nullptr) {
    return [made](IMainWndApp&) -> std::unique_ptr<CDialog> {
        if (made) *made = true;
        return std::make_unique<ClosedDlg>();
    };
}

// A home, data folder, settings root, site file and lock folder of the test's own, in a
// network namespace without adapters.
class AppStartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A Linux network namespace belongs to a thread and passes to the threads it starts, so it
        // is entered before the Qt application is made.
        s_private = testnet::EnterPrivateNetns();
        guitest::EnsureApp();
    }
    void SetUp() override {
        // The skip leaves SetUp at once with dir still empty. TearDown runs all the same and
        // relies on that.
        if (!s_private) GTEST_SKIP() << "needs root for a private network namespace";
        char tmpl[] = "/tmp/tul-startup-XXXXXX";
        // mkdtemp writes the final name over the X letters, so the template has to be a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char* sub : {"home", "data", "registry", "run"}) fs::create_directories(dir / sub);
        ::chmod((dir / "run").c_str(), 0700);
        std::ofstream(dir / "tul.conf") << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n";
        ::chmod((dir / "tul.conf").c_str(), 0600);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("TUL_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
        setenv("TUL_CONFIG", (dir / "tul.conf").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        // The configuration has to be read again here, after TUL_CONFIG names the file of this
        // test. Without it the values of an earlier test would stay in force.
        ovSiteConfig::Reload();
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    // The log is named after the running executable without its extension. A test binary /b/gui_x
    // would log to home/gui_x.log, so the path follows the binary if that is renamed.
    fs::path LogPath() const { return dir / "home" / (fs::read_symlink("/proc/self/exe").stem().string() + ".log"); }
    // The log is stored as UTF-16LE. It is turned into UTF-8 here so that the tests can search it
    // with plain narrow strings.
    std::string Log() const { return text::ToUtf8(text::FromUtf16Le(ReadFile(LogPath()))); }
    // Returns the exit code only after shut-down is complete. The argument list ends with a null
    // pointer, as that of main does.
    int RunApp(TestApp& app) {
        static char name[] = "gui_app_startup";
        char* argv[] = {name, nullptr};
        return app.Run(1, argv);
    }
    // To be called while the application object is still alive: the pointers must have been
    // cleared by the end of Run, not by the destructor. The main window is checked twice because
    // the application and its CWinApp base each have a handle to it.
    static void ExpectReleased(const TestApp& app) {
        EXPECT_EQ(app.GetController(), nullptr);
        EXPECT_EQ(app.GetCoreFactory(), nullptr);
        EXPECT_EQ(app.GetEngine(), nullptr);
        EXPECT_EQ(app.GetEnv(), nullptr);
        EXPECT_EQ(app.GetLangHelper(), nullptr);
        EXPECT_EQ(app.GetLogger(), nullptr);
        EXPECT_EQ(app.GetMainWnd(), nullptr);
        EXPECT_EQ(app.CWinApp::m_pMainWnd, nullptr);
    }

    // Set once for the suite and read by each SetUp, since the process stays in the namespace it
    // has entered.
    static inline bool s_private = false;
    fs::path dir;
};

TEST_F(AppStartupTest, EachObjectOfStartUpFailing) {
    struct Case {
        Fail fail;
        const char* line;
    };
    const Case cases[] = {
        {Fail::Env, "environment variable create failed!!"},
        {Fail::Lang, "lang helper create failed!!"},
        {Fail::Controller, "controller create failed!!"},
        {Fail::Factory, "coreFactory create failed!!"},
        {Fail::Engine, "engine create failed!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases share one home, so the log of the case before is removed. A line found below
        // was then written by this run.
        fs::remove(LogPath());
        bool windowRan = false;
        TestApp app(c.fail, MakeClosed(&windowRan));
        EXPECT_EQ(RunApp(app), 1) << "a failed start-up ends non-zero";
        EXPECT_FALSE(windowRan);
        const std::string log = Log();
        const size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos);
        // The search goes backwards from the message, because the level stands before the text in
        // the log.
        EXPECT_NE(log.rfind("ODP_LOG_ERROR", at), std::string::npos) << "logged as an error";
        ExpectReleased(app);
        EXPECT_FALSE(fs::exists(dir / "run" / "sINgLe_oRvExTUL.sock")) << "the socket goes with the lock";
    }
}

// Step 20 runs the dialog the maker gives, over the application's calls: while it runs both
// handles name it, and the core it reaches can be stopped, released and made again.
TEST_F(AppStartupTest, MainWindowHandlesRescansAndClose) {
    // The maker is written before the application exists, so it reaches it through this pointer,
    // which is filled in just before Run.
    TestApp* self = nullptr;
    CDialog* made = nullptr;
    int rescans = 0;
    TestApp app(Fail::None, [&](IMainWndApp& link) -> std::unique_ptr<CDialog> {
        auto dlg = std::make_unique<CErrorDlg>();
        // Ownership goes to the caller with the return of the maker. The raw pointer stays usable
        // because the dialog object lives on while it runs modally.
        made = dlg.get();
        guitest::WhenModal([&](QWidget*) {
            EXPECT_EQ(self->GetMainWnd(), made);
            EXPECT_EQ(self->CWinApp::m_pMainWnd, made);
            EXPECT_EQ(link.GetMainWnd(), made);
            EXPECT_EQ(link.GetEnv(), self->GetEnv());
            EXPECT_NE(link.GetLangHelper(), nullptr);
            // Each round takes the core down and builds it again under the open window: workers
            // stopped, core released, all three pointers null, core created, poller started. The
            // check at the top of the next round shows that the new controller is in place.
            for (; rescans < 10; ++rescans) {
                EXPECT_NE(link.GetController(), nullptr);
                link.StopWorkers();
                link.ReleaseCore();
                EXPECT_EQ(link.GetController(), nullptr);
                EXPECT_EQ(link.GetCoreFactory(), nullptr);
                EXPECT_EQ(self->GetEngine(), nullptr);
                EXPECT_TRUE(link.CreateCore());
                link.StartPoller();
            }
            // Closing, as the main window does.
            link.StopWorkers();
            link.ReleaseCore();
            made->EndDialog(IDCANCEL);
        });
        return dlg;
    });
    self = &app;
    EXPECT_EQ(RunApp(app), 0);
    // Shows that the callback ran to its end. If it had never been called, the expectations inside
    // it would have been passed over in silence.
    EXPECT_EQ(rescans, 10);
    ExpectReleased(app);
    // This line in the log would mean that a release met a core still at work. Its absence
    // confirms that StopWorkers did its part before each ReleaseCore.
    EXPECT_EQ(Log().find("ReleaseCore: the core still runs"), std::string::npos);
}

// The built program as a later start, with a home of its own; its exit code.
int LaterStart(const fs::path& home) { return BuiltProgram(TUL_BINARY, home).Wait(); }

TEST_F(AppStartupTest, LaterStartRaisesTheRunningWindowAndEnds) {
    struct Case {
        const char* what;
        Qt::WindowState before, after;
    };
    const Case cases[] = {
        {"minimised is restored", Qt::WindowMinimized, Qt::WindowNoState},
        {"maximised stays so", Qt::WindowMaximized, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that is not a success, so a callback that never ran fails the check
        // for 0 below.
        int later = -1;
        Qt::WindowStates seen;
        TestApp app(Fail::None, [&](IMainWndApp&) -> std::unique_ptr<CDialog> {
            auto shown = std::make_unique<CErrorDlg>();
            // The dialog's address is captured by value, because shown has been moved out of the
            // maker by the time this callback runs.
            guitest::WhenModal([&, dlg = shown.get()](QWidget* modal) {
                modal->setWindowState(c.before);
                // Waits for the second process to end while the first still has its window open.
                // The state is then polled, as the change may come after that process has gone.
                later = LaterStart(dir / "later-home");
                EXPECT_TRUE(guitest::WaitFor([&] { return modal->windowState() == c.after; }));
                seen = modal->windowState();
                dlg->EndDialog(IDOK);
            });
            return shown;
        });
        EXPECT_EQ(RunApp(app), 0);
        EXPECT_EQ(later, 0) << "a later start ends with 0";
        EXPECT_EQ(seen, Qt::WindowStates(c.after));
        EXPECT_FALSE(fs::exists(dir / "later-home" / "tul.log")) << "and logs nothing";
    }
}

// Answers the modal dialogs of start-up as they come, each once.
class ModalDriver {
public:
    using Handler = std::function<void(QWidget*)>;
    ModalDriver() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(5);
    }
    Handler onNewVersion, onErrorBox;

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last) return;
        CWnd* wnd = CWnd::FromWidget(modal);
        Handler* h = dynamic_cast<CNewVerDlg*>(wnd) ? &onNewVersion : dynamic_cast<CErrorDlg*>(wnd) ? &onErrorBox : nullptr;
        if (!h || !*h) return;
        // Noted before the handler is called. A handler can let events run, and a tick in that
        // time would otherwise answer the same dialog again.
        m_last = modal;
        (*h)(modal);
    }
    QTimer m_timer;
    QWidget* m_last = nullptr;
};

// Sends a mouse click to the control's widget, so the press takes the user's route through Qt. The
// control must exist in the dialog, since nothing here tests for null.
void Click(QWidget* modal, int id) {
    QTest::mouseClick(CWnd::FromWidget(modal)->GetDlgItem(id)->Widget(), Qt::LeftButton);
}

// Runs act once on the first shown modal window that is a T.
template <class T> void WhenActive(std::function<void(QWidget*)> act) {
    // Owned by the application object and not by the caller's scope, as the wait goes on after
    // this function has returned.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !dynamic_cast<T*>(CWnd::FromWidget(modal))) return;
        // Stopped before act runs: act may open a loop of its own, in which the timer would fire
        // again. The deletion is put off because this code is running inside the timer's own
        // signal.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

// The new-version check of start-up against nginx on loopback, with the running version's
// objects on it.
TEST_F(AppStartupTest, NewVersionCheckAtStartUp) {
    TestWebServer server("location /tul/ { }\n"
                         "location /noetag/ { etag off; }\n");
    ASSERT_TRUE(server.Running()) << server.Error();
    // Only the public half of key goes into the configuration. A signature by other is well formed
    // but does not match it.
    SigningKey key, other;
    const ProgramVersion v = ProgramVersion::Read();
    const std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
    const fs::path marker = dir / "installed";
    // The installer is a small shell script that leaves a file behind, so the test can tell from
    // outside whether it was run.
    const std::string installer = "#!/bin/sh\necho installed > " + marker.string() + "\n";
    // Replaces the file that SetUp wrote. Opening an existing file for writing keeps its mode, so
    // it stays at 0600. The temporary stream is closed at the end of the statement, before the
    // reload reads the file.
    std::ofstream(dir / "tul.conf") << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Hosts]\nUpdateHost=" << server.Address()
                                    << "\n[Update]\nInstallerPublicKey=" << text::ToUtf8(key.PublicText()) << "\n";
    ovSiteConfig::Reload();

    // The order matters: the comparison with Signed below takes in that value and the two after
    // it, which are the cases where an installer is published under tul.
    enum class Publish { Nothing, NoEtag, Signed, OtherKey, NoSignature };
    struct Case {
        const char* what;
        Publish publish;
        bool accept;             // OK in the question
        bool question, box, started;
    };
    const Case cases[] = {
        {"HEAD 404: nothing offered", Publish::Nothing, true, false, false, false},
        {"no entity tag: nothing offered", Publish::NoEtag, true, false, false, false},
        {"offered, refused by the user", Publish::Signed, false, true, false, false},
        {"offered and signed: started, no main window", Publish::Signed, true, true, false, true},
        {"signed with another key: box, start-up goes on", Publish::OtherKey, true, true, true, false},
        {"no signature: box, start-up goes on", Publish::NoSignature, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The published files and the marker of the case before would change the outcome of this
        // one, so both go first.
        fs::remove_all(server.DocRoot());
        fs::remove(marker);
        const std::string object = "tul/" + version + "/next";
        if (c.publish == Publish::NoEtag) server.WriteDoc("noetag/" + version + "/next", installer);
        if (c.publish >= Publish::Signed) server.WriteDoc(object, installer);
        // The signature is made from the object's path together with its contents, so both must be
        // the ones published.
        if (c.publish == Publish::Signed) server.WriteDoc(object + ".sig", key.SignInstaller(object, installer));
        if (c.publish == Publish::OtherKey) server.WriteDoc(object + ".sig", other.SignInstaller(object, installer));

        bool question = false, box = false, mainWindow = false;
        std::wstring link;
        int progressAtBox = -1;
        ModalDriver driver;
        driver.onNewVersion = [&](QWidget* m) {
            question = true;
            // Read before the click, which answers the dialog and ends it.
            link = static_cast<ovHyperLink*>(CWnd::FromWidget(m)->GetDlgItem(4103))->GetHyperLink().str();
            Click(m, c.accept ? IDOK : IDCANCEL);
        };
        driver.onErrorBox = [&](QWidget* m) {
            box = true;
            // The progress dialog waits below the box.
            QWidget* download = nullptr;
            // The active modal widget is the box on top, so the progress dialog has to be looked
            // for among the top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (dynamic_cast<CDownloadProDlg*>(CWnd::FromWidget(w)) && w->isVisible()) download = w;
            ASSERT_NE(download, nullptr);
            progressAtBox = static_cast<CDownloadProDlg*>(CWnd::FromWidget(download))->GetProgress();
            QTest::keyClick(m, Qt::Key_Return);
            // Queued and not clicked at once: the zero timer fires on a later turn of the event
            // loop, after this handler has returned and the box is out of the way.
            QTimer::singleShot(0, [download] { Click(download, IDCANCEL); });
        };
        TestApp app(Fail::None, MakeClosed(&mainWindow));
        EXPECT_EQ(RunApp(app), 0);
        EXPECT_EQ(question, c.question);
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(mainWindow, !c.started) << "the main window runs unless the installer started";
        if (c.question) {
            EXPECT_EQ(link, text::FromUtf8("http://" + server.Address() + "/tul/" + version + "/releasenote.pdf"));
        }
        if (c.box) {
            EXPECT_LT(progressAtBox, 100);
        }
        if (c.started) {
            // The installer is a process of its own and may still be working when Run returns, so
            // the marker is waited for.
            EXPECT_TRUE(guitest::WaitFor([&] { return fs::exists(marker); })) << "the installer ran";
        } else {
            EXPECT_FALSE(fs::exists(marker));
        }
        ExpectReleased(app);
    }
}

// The program's own main window in a namespace without an Ethernet adapter: it says so (7237),
// closes, and the program ends as after any close.
TEST_F(AppStartupTest, TheMainWindowWithoutAnAdapterSaysSoAndCloses) {
    std::wstring message;
    TestApp app(Fail::None, [&](IMainWndApp& link) -> std::unique_ptr<CDialog> {
        // The watch is set up before the main window is made, so it is already polling when the
        // box comes up, however early that is.
        WhenActive<CErrorDlg>([&](QWidget* box) {
            message = static_cast<CErrorDlg*>(CWnd::FromWidget(box))->GetMessage().str();
            Click(box, IDOK);
        });
        return std::make_unique<CTULExecDlg>(link);
    });
    EXPECT_EQ(RunApp(app), 0);
    EXPECT_EQ(message, res::BuiltinString(7237));
    ExpectReleased(app);
}

// Ctrl+C, kill or the session's end while the main window has a box open: the box closes first,
// then the main window, and the program ends as after a close. Afterwards the signal has its
// default effect again.
TEST_F(AppStartupTest, ATerminationSignalClosesTheOpenBoxThenTheMainWindow) {
    INT_PTR boxResult = -1;
    TestApp app(Fail::None, [&](IMainWndApp&) -> std::unique_ptr<CDialog> {
        auto dlg = std::make_unique<CErrorDlg>();
        guitest::WhenModal([&](QWidget*) {
            CWarnIIDlg box(nullptr, 0);
            // Set before DoModal, which does not return until the box is closed. The signal is
            // therefore raised with two modal loops on the stack, the box's inside the main
            // window's.
            WhenActive<CWarnIIDlg>([](QWidget*) { ::raise(SIGTERM); });
            boxResult = box.DoModal();
        });
        return dlg;
    });
    // Nothing in this test ends the outer dialog itself. That Run returns at all shows that the
    // signal closed it after the box.
    EXPECT_EQ(RunApp(app), 0);
    EXPECT_EQ(boxResult, IDCANCEL) << "the box was closed as its close box does";
    struct sigaction now = {};
    // A null new action makes this a pure query, so the check leaves the signal's setting as it
    // was.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    ExpectReleased(app);
}

} // namespace
