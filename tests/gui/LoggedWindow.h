#pragma once
// The main window opened for a test, with a log that also keeps every message it writes, for
// tests of the log lines.
#include "core/base/TulLog.h"
#include "core/base/ovLogger.h"
#include "tests/gui/MainWndFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mwtest {

class CapturingLogger : public ovLogger {
public:
    explicit CapturingLogger(const std::wstring& path = L"/tmp/tul-mainwnd-reply.log") : ovLogger(1, path, kStampTime, 0xA00000) {}
    void FormatLine(std::wstring& out, BYTE level, std::wstring_view message) override {
        lines.emplace_back(message);
        ovLogger::FormatLine(out, level, message);
    }
    bool Has(std::wstring_view text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.find(text) != std::wstring::npos; });
    }
    std::vector<std::wstring> lines;
};

// The window (modeless, its start-up dropped) of a scripted application, logging to `logger`.
struct LoggedWindow : ::testing::Test {
    void SetUp() override {
        dlg = OpenWindow(app);
        SetTulLogger(&logger);
    }
    void TearDown() override {
        SetTulLogger(nullptr);
        app.SetMainWnd(nullptr);
        dlg.reset();
    }

    TestApp app;
    std::unique_ptr<TestDlg> dlg;
    CapturingLogger logger;
};

} // namespace mwtest
