#pragma once
// What the end-to-end tests of the main window share: the suite's site file and program
// folders, the device side where the simulators run, and a driver that runs the test's steps
// from the window's own loop, also inside the modal loops of the dialogs the window opens.
#include "mainwnd/CTULExecDlg.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/mainwnd/E2eApp.h"

#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace e2ewnd {

std::uint64_t RealMillis();
// The process's threads by name, without Qt's own worker pool (its threads scale images and
// expire by themselves).
std::multiset<std::string> Threads();
// The row whose Model cell holds model, or -1.
int RowOf(CTULExecDlg& dlg, const std::wstring& model);
// The list holds count rows, each with the values of its information reply.
bool AllListed(CTULExecDlg& dlg, int count);

// Steps run one after another from the window's loop: each waits for its condition, then acts.
// When one waits too long its name is kept in `failed`, the screen shot as e2e_timed_out and the
// window closed (its question confirmed, other dialogs closed).
class Driver {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Driver(CTULExecDlg& dlg, std::vector<Step> steps);
    std::string failed;

private:
    void Poll();
    void CloseAfterFailure();
    CTULExecDlg& m_dlg;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    std::uint64_t m_deadline;
};

// The application as at start-up on the test's adapter, with the data folder below dir, logging
// to the logger; at the end the log is let go and the environment closed.
class WindowApp {
public:
    WindowApp(const std::filesystem::path& dir, ovLogger* logger);
    ~WindowApp();
    E2eApp& App() { return m_app; }
    // Runs the window modally, the steps acting from its loop; the step that timed out, "" when none.
    std::string Run(CTULExecDlg& dlg, std::vector<Driver::Step> steps);

private:
    ovEnv* m_env;
    E2eApp m_app;
};

// The suite: a private network namespace, the site file with the tests' values and the program's
// folders; per test, the device side. Needs root.
class WindowE2e : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override { m_dev.reset(); }

    static bool s_ok;
    static std::filesystem::path s_dir;
    static std::string s_conf;
    std::unique_ptr<e2e::DeviceSide> m_dev;
};

} // namespace e2ewnd
