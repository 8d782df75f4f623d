// The application's TFTP start and stop on a scripted environment: the restart of a running
// service, its first registration, a service that never stops, and the stop's log level.
#include "app/CTULExecCore.h"
#include "core/runtime/ovEnv.h"
#include "tests/fixtures/netns/PrivateNetns.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Records each line with its level (the file goes to /dev/null).
class RecordingLogger : public ovLogger {
public:
    // Stamp flags 0 and a limit of 0xA00000 bytes; the first argument 1 switches the logger on,
    // since a disabled one may not format any line to record.
    RecordingLogger() : ovLogger(1, L"/dev/null", 0, 0xA00000) {}
    // Keeps the message as it comes in, before the base class adds level name and tag, so the
    // tests can compare bare text. The base call is still needed to fill out.
    void FormatLine(std::wstring& out, BYTE level, std::wstring_view message) override {
        std::lock_guard lock(m_lock);
        lines.emplace_back(level, std::wstring(message));
        ovLogger::FormatLine(out, level, message);
    }
    // The lines that begin with the text.
    std::vector<std::pair<BYTE, std::wstring>> Starting(std::wstring_view text) {
        // The matches are copied under the lock, so the caller's list stays valid while more lines
        // are recorded.
        std::lock_guard lock(m_lock);
        std::vector<std::pair<BYTE, std::wstring>> out;
        for (auto& l : lines)
            if (l.second.starts_with(text)) out.push_back(l);
        return out;
    }
    // NoEnvironment reads this directly, without the lock, which is fine as long as no other
    // thread logs at that moment.
    std::vector<std::pair<BYTE, std::wstring>> lines;

private:
    std::mutex m_lock;
};

// A service that keeps running until it has been stopped `stopsNeeded` times.
class ScriptedEnv : public ovEnv {
public:
    ScriptedEnv(int stopsNeeded, std::vector<DWORD> startResults)
        : m_stopsNeeded(stopsNeeded), m_startResults(std::move(startResults)) {}
    // With m_stopsNeeded 0 the service is stopped from the start; with INT_MAX it runs through the
    // whole test.
    int IsTftpServiceRunning() override { return stops < m_stopsNeeded; }
    // Counts the try before comparing: with m_stopsNeeded 3 the calls return 0, 0 and 1.
    int StopTftpService() override { return ++stops >= m_stopsNeeded ? 1 : 0; }
    // at() throws when there are more starts than scripted results, so an unexpected start fails
    // the test instead of passing unseen.
    DWORD StartTftpService() override { return m_startResults.at(size_t(starts++)); }
    int InstallTftpService() override { return ++installs, 1; }

    int stops = 0, starts = 0, installs = 0;

private:
    int m_stopsNeeded;
    std::vector<DWORD> m_startResults;
};

class ScriptedCore : public CTULExecCore {
public:
    explicit ScriptedCore(std::unique_ptr<ovEnv> env) : m_env(std::move(env)) {}

protected:
    // Gives up ownership to the caller. A core built with nullptr returns null here, which is how
    // NoEnvironment makes CreateEnv fail.
    ovEnv* NewEnv() override { return m_env.release(); }

private:
    std::unique_ptr<ovEnv> m_env;
};

class TftpServiceTest : public ::testing::Test {
protected:
    // The scripted environment opens no adapter of the machine.
    static void SetUpTestSuite() { s_private = testnet::EnterPrivateNetns(); }
    void SetUp() override {
        if (!s_private) GTEST_SKIP() << "needs root for a private network namespace";
    }
    static inline bool s_private = false;
};

TEST_F(TftpServiceTest, StartCases) {
    struct Case {
        const char* what;
        int stopsNeeded;
        std::vector<DWORD> startResults;
        DWORD result;
        int stopLines, startLines, installs;
    };
    // A service that is not registered answers 1060 to the first start, is installed once and
    // started again; one start line with the final result 0 is expected. The service that never
    // stops gets 5 stops, no start and the result 1053.
    const Case cases[] = {
        {"stopped", 0, {0}, 0, 0, 1, 0},
        {"running: one stop, one start", 1, {0}, 0, 1, 1, 0},
        {"stops only at the third try", 3, {0}, 0, 3, 1, 0},
        {"start fails", 0, {5}, 5, 0, 1, 0},
        {"not registered yet (1060)", 0, {1060, 0}, 0, 0, 1, 1},
        {"never stopping", INT_MAX, {}, 1053, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = std::make_unique<ScriptedEnv>(c.stopsNeeded, c.startResults);
        // Taken before the move empties env; the counters are read through it before DeleteEnv.
        ScriptedEnv* scripted = env.get();
        ScriptedCore app(std::move(env));
        // Declared after app and so destroyed before it, which is why each pass ends by taking the
        // logger out of app.
        RecordingLogger log;
        app.SetLogger(&log);
        ASSERT_TRUE(app.CreateEnv());
        EXPECT_EQ(app.StartTftpService(), c.result);
        EXPECT_EQ(log.Starting(L"stop tftp server result = ").size(), size_t(c.stopLines));
        const auto starts = log.Starting(L"start tftp server, error code = ");
        ASSERT_EQ(starts.size(), size_t(c.startLines));
        if (!starts.empty()) {
            // Level 2 is expected for a failed start too: the case with result 5 logs at the same
            // level as a success.
            EXPECT_EQ(starts[0].first, 2);
            EXPECT_EQ(starts[0].second, FormatW(L"start tftp server, error code = %d", c.result));
        }
        EXPECT_EQ(scripted->installs, c.installs);
        EXPECT_EQ(log.Starting(L"tftp server still runs after 5 stops").size(), c.startLines ? 0u : 1u);
        app.DeleteEnv();
        app.SetLogger(nullptr);
    }
}

TEST_F(TftpServiceTest, StopLogsAnUnstoppedServiceAsAnError) {
    for (bool stops : {true, false}) {
        // The list of start results is empty, so a stop that also started the service would throw.
        ScriptedCore app(std::make_unique<ScriptedEnv>(stops ? 1 : INT_MAX, std::vector<DWORD>{}));
        RecordingLogger log;
        app.SetLogger(&log);
        ASSERT_TRUE(app.CreateEnv());
        app.StopTftpService();
        const auto lines = log.Starting(L"stop tftp server result = ");
        ASSERT_EQ(lines.size(), 1u);
        // The level follows the result: 2 for a service that stopped, 0 for one that still runs.
        EXPECT_EQ(lines[0].first, stops ? 2 : 0);
        EXPECT_EQ(lines[0].second, stops ? L"stop tftp server result = 1" : L"stop tftp server result = 0");
        app.DeleteEnv();
        app.SetLogger(nullptr);
    }
}

TEST_F(TftpServiceTest, NoEnvironment) {
    ScriptedCore app(nullptr);
    RecordingLogger log;
    app.SetLogger(&log);
    EXPECT_FALSE(app.CreateEnv());
    ASSERT_EQ(log.Starting(L"environment variable create failed!!").size(), 1u);
    // The failure has to be the first line logged, at level 0.
    EXPECT_EQ(log.lines[0].first, 0);
    EXPECT_EQ(app.GetEnv(), nullptr);
    app.SetLogger(nullptr);
}

} // namespace
