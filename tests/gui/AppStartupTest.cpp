// The application object's start-up and shut-down: each object of start-up failing, the main
// window's handles while it runs, rescans, and a later start that raises the running window.
#include "app/CErrorDlg.h"
#include "app/CLangHelper.h"
#include "app/CTULExecApp.h"
#include "core/base/ovSiteConfig.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

enum class Fail { None, Env, Lang, Controller, Factory, Engine };

// The main window of a test: a message window for the threads and a body run as its loop.
class TestMainWindow : public IMainWindow, public MessageWindow {
public:
    explicit TestMainWindow(std::function<INT_PTR(TestMainWindow&)> body, CWnd* wnd = nullptr)
        : m_body(std::move(body)), m_wnd(wnd) {}
    bool Post(UINT, WPARAM, LPARAM) override { return false; }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    HWND Handle() override { return this; }
    CWnd* Window() override { return m_wnd; }
    INT_PTR DoModal() override { return m_body(*this); }

private:
    std::function<INT_PTR(TestMainWindow&)> m_body;
    CWnd* m_wnd;
};

class TestApp : public CTULExecApp {
public:
    TestApp(Fail fail, MainWindowFactory factory) : CTULExecApp(std::move(factory)), m_fail(fail) {}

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

// A home, data folder, settings root, site file and lock folder of the test's own, in a
// network namespace without adapters.
class AppStartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_private = testnet::EnterPrivateNetns();
        guitest::EnsureApp();
    }
    void SetUp() override {
        if (!s_private) GTEST_SKIP() << "needs root for a private network namespace";
        char tmpl[] = "/tmp/tul-startup-XXXXXX";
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
        ovSiteConfig::Reload();
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path LogPath() const { return dir / "home" / (fs::read_symlink("/proc/self/exe").stem().string() + ".log"); }
    std::string Log() const { return text::ToUtf8(text::FromUtf16Le(ReadFile(LogPath()))); }
    int RunApp(TestApp& app) {
        static char name[] = "gui_app_startup";
        char* argv[] = {name, nullptr};
        return app.Run(1, argv);
    }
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
        fs::remove(LogPath());
        bool windowRan = false;
        TestApp app(c.fail, [&](CTULExecApp&) {
            windowRan = true;
            return std::make_unique<TestMainWindow>([](TestMainWindow&) { return INT_PTR(IDCANCEL); });
        });
        EXPECT_EQ(RunApp(app), 1) << "a failed start-up ends non-zero";
        EXPECT_FALSE(windowRan);
        const std::string log = Log();
        const size_t at = log.find(c.line);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(log.rfind("ODP_LOG_ERROR", at), std::string::npos) << "logged as an error";
        ExpectReleased(app);
        EXPECT_FALSE(fs::exists(dir / "run" / "sINgLe_oRvExTUL.sock")) << "the socket goes with the lock";
    }
}

TEST_F(AppStartupTest, MainWindowHandlesRescansAndClose) {
    TestApp* self = nullptr;
    int rescans = 0;
    TestApp app(Fail::None, [&](CTULExecApp&) {
        return std::make_unique<TestMainWindow>([&](TestMainWindow& w) {
            EXPECT_EQ(self->GetMainWnd(), &w);
            EXPECT_NE(self->GetEnv(), nullptr);
            EXPECT_NE(self->GetLangHelper(), nullptr);
            for (; rescans < 10; ++rescans) {
                EXPECT_NE(self->GetController(), nullptr);
                self->StopWorkers();
                self->ReleaseCore();
                EXPECT_EQ(self->GetController(), nullptr);
                EXPECT_EQ(self->GetCoreFactory(), nullptr);
                EXPECT_EQ(self->GetEngine(), nullptr);
                EXPECT_TRUE(self->CreateCore());
                self->StartPoller();
            }
            // Closing, as the main window does.
            self->StopWorkers();
            self->ReleaseCore();
            return INT_PTR(IDCANCEL);
        });
    });
    self = &app;
    EXPECT_EQ(RunApp(app), 0);
    EXPECT_EQ(rescans, 10);
    ExpectReleased(app);
    EXPECT_EQ(Log().find("ReleaseCore: the core still runs"), std::string::npos);
}

TEST_F(AppStartupTest, MainWindowThatEndsWithAnErrorEndsNonZero) {
    TestApp app(Fail::None, [](CTULExecApp&) {
        return std::make_unique<TestMainWindow>([](TestMainWindow&) { return INT_PTR(IDABORT); });
    });
    EXPECT_EQ(RunApp(app), 1);
    ExpectReleased(app);
}

// Runs the built program as a later start, with a home of its own; its exit code.
int LaterStart(const fs::path& home) {
    fs::create_directories(home);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    env.push_back("HOME=" + home.string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = TUL_BINARY;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
        CErrorDlg shown;
        int later = -1;
        Qt::WindowStates seen;
        TestApp app(Fail::None, [&](CTULExecApp&) {
            return std::make_unique<TestMainWindow>(
                [&](TestMainWindow&) {
                    guitest::WhenModal([&](QWidget* modal) {
                        modal->setWindowState(c.before);
                        later = LaterStart(dir / "later-home");
                        EXPECT_TRUE(guitest::WaitFor([&] { return modal->windowState() == c.after; }));
                        seen = modal->windowState();
                        shown.EndDialog(IDOK);
                    });
                    return shown.DoModal();
                },
                &shown);
        });
        EXPECT_EQ(RunApp(app), 0);
        EXPECT_EQ(later, 0) << "a later start ends with 0";
        EXPECT_EQ(seen, Qt::WindowStates(c.after));
        EXPECT_FALSE(fs::exists(dir / "later-home" / "tul.log")) << "and logs nothing";
    }
}

} // namespace
