// One real window: a message box on an X server of its own (Xvfb), opened and closed by input.
#include "app/CWarnIIDlg.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// An Xvfb server on the first free display from :90; stopped when the object goes.
class XServer {
public:
    XServer() {
        for (int n = 90; n < 140 && m_pid <= 0; ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            std::string display = ":" + std::to_string(n);
            char* argv[] = {const_cast<char*>("Xvfb"), display.data(), const_cast<char*>("-screen"), const_cast<char*>("0"),
                            const_cast<char*>("1024x768x24"), const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
            if (posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, argv, environ) != 0) {
                m_pid = -1;
                return;
            }
            m_display = display;
            m_socket = "/tmp/.X11-unix/X" + std::to_string(n);
        }
    }
    ~XServer() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    // Waits until the server takes connections; false when it ended or never came up.
    bool Ready() const {
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(m_socket)) return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) return false;
            ::usleep(10000);
        }
        return false;
    }
    const std::string& Display() const { return m_display; }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_socket;
};

TEST(RealWindow, AMessageBoxOpensOnTheScreenAndClosesByInput) {
    XServer server;
    if (!server.Started()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server.Ready());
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
