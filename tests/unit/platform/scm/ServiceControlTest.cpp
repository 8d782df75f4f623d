/*
 * Drives the service control calls against a throwaway state folder named by TUL_SCM_ROOT, with
 * real child processes. The fixture makes the folder and opens the manager; Create keeps each
 * handle it gets, so that TearDown can stop the process and close the handle before the folder
 * goes. Some tests go below the calls and read or write the pid file in the service's own folder.
 * A refused call is checked by its result and then by GetLastServiceError.
 */
#include "platform/scm/ServiceControl.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ServiceControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so this has to be a writable array.
        char tmpl[] = "/tmp/tul-scm-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // Must be set before the manager is opened: with an unusable folder the open itself fails,
        // as the last test shows.
        setenv("TUL_SCM_ROOT", m_root.c_str(), 1);
        m_scm = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(m_scm, nullptr);
    }
    void TearDown() override {
        for (SC_HANDLE h : m_open) {
            SERVICE_STATUS st;
            // The result is ignored because many tests end with the service stopped or deleted. A
            // process still running would otherwise outlive the test.
            ControlService(h, SERVICE_CONTROL_STOP, &st);
            CloseServiceHandle(h);
        }
        if (m_scm) CloseServiceHandle(m_scm);
        unsetenv("TUL_SCM_ROOT");
        // Removed last, since the pid files that tie services to their processes lie in it.
        fs::remove_all(m_root);
    }
    // Returns null when the creation is refused; only real handles are kept for TearDown.
    SC_HANDLE Create(const wchar_t* name, const std::string& binary, DWORD startType = SERVICE_DEMAND_START) {
        SC_HANDLE h = CreateServiceW(m_scm, name, L"Display", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, startType,
                                     SERVICE_ERROR_NORMAL, binary);
        if (h) m_open.push_back(h);
        return h;
    }
    DWORD State(SC_HANDLE h) {
        SERVICE_STATUS st;
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(QueryServiceStatus(h, &st));
        return st.dwCurrentState;
    }

    std::string m_root;
    SC_HANDLE m_scm = nullptr;
    // TearDown closes these, so a test must not close them itself.
    std::vector<SC_HANDLE> m_open;
};

TEST_F(ServiceControlTest, RecordKeepsConfigurationAndDescription) {
    SC_HANDLE h = Create(L"Svc_1", TEST_SERVICE, SERVICE_AUTO_START);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(SetServiceDescription(h, L"Serves things"));
    SC_HANDLE again = OpenServiceW(m_scm, L"Svc_1", SERVICE_ALL_ACCESS);
    ASSERT_NE(again, nullptr);
    // Opened without Create, so it has to be added by hand to be closed.
    m_open.push_back(again);
    QUERY_SERVICE_CONFIG cfg;
    ASSERT_TRUE(QueryServiceConfigW(again, &cfg));
    EXPECT_EQ(cfg.dwStartType, SERVICE_AUTO_START);
    EXPECT_EQ(cfg.binaryPath, TEST_SERVICE);
    EXPECT_EQ(cfg.displayName, L"Display");
    EXPECT_EQ(GetServiceDescription(again), L"Serves things");
    // Changed through one handle and read through the other: both see one record, and the
    // description survives the change.
    ASSERT_TRUE(ChangeServiceStartType(again, SERVICE_DEMAND_START));
    ASSERT_TRUE(QueryServiceConfigW(h, &cfg));
    EXPECT_EQ(cfg.dwStartType, SERVICE_DEMAND_START);
    EXPECT_EQ(GetServiceDescription(h), L"Serves things");
    EXPECT_EQ(State(h), SERVICE_STOPPED);
}

TEST_F(ServiceControlTest, RefusedCreationsAndOpenings) {
    ASSERT_NE(Create(L"Dup", TEST_SERVICE), nullptr);
    // A name that could leave or hide in the state folder is refused as a name; a relative binary
    // path or one with a line break is refused as a parameter.
    const struct {
        const wchar_t* name;
        std::string binary;
        DWORD error;
    } cases[] = {
        {L"Dup", TEST_SERVICE, ERROR_SERVICE_EXISTS},
        {L"../escape", TEST_SERVICE, ERROR_INVALID_NAME},
        {L"a/b", TEST_SERVICE, ERROR_INVALID_NAME},
        {L".hidden", TEST_SERVICE, ERROR_INVALID_NAME},
        {L"", TEST_SERVICE, ERROR_INVALID_NAME},
        {L"Relative", "bin/tool", ERROR_INVALID_PARAMETER},
        {L"TwoLines", "/bin/x\nStartType=2", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Create(c.name, c.binary), nullptr) << c.binary;
        EXPECT_EQ(GetLastServiceError(), c.error);
    }
    EXPECT_EQ(OpenServiceW(m_scm, L"Missing", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastServiceError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // The root is /tmp/tul-scm-XXXXXX, so "../escape" joined to it would have made /tmp/escape.
    EXPECT_FALSE(fs::exists(fs::path(m_root).parent_path() / "escape"));
}

TEST_F(ServiceControlTest, StartQueryStop) {
    SC_HANDLE h = Create(L"Runner", TEST_SERVICE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(StartServiceW(h));
    EXPECT_EQ(State(h), SERVICE_RUNNING);
    EXPECT_FALSE(StartServiceW(h));
    EXPECT_EQ(GetLastServiceError(), ERROR_SERVICE_ALREADY_RUNNING);
    SERVICE_STATUS st;
    // Continuing a service that already runs succeeds and changes nothing.
    EXPECT_TRUE(ControlService(h, SERVICE_CONTROL_CONTINUE, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(State(h), SERVICE_STOPPED);
    EXPECT_FALSE(fs::exists(fs::path(m_root) / "Runner" / "pid"));
    EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(GetLastServiceError(), ERROR_SERVICE_NOT_ACTIVE);
    // Started again after a stop.
    ASSERT_TRUE(StartServiceW(h));
    EXPECT_EQ(State(h), SERVICE_RUNNING);
}

// Waits until the process has set SIGTERM to be ignored (SigIgn of /proc/<pid>/status).
bool IgnoresTerm(long pid) {
    // At most 500 rounds of 10 ms, about five seconds.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        // The mask is hexadecimal with signal n at bit n-1: SIGTERM is 15, so bit 14 (0x4000) is
        // tested. stoull skips the blank after the colon.
        while (std::getline(in, line))
            if (line.rfind("SigIgn:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))))
                return true;
        usleep(10000);
    }
    return false;
}

TEST_F(ServiceControlTest, ProcessIgnoringTermIsKilled) {
    SC_HANDLE h = Create(L"Stubborn", STUBBORN_SERVICE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(StartServiceW(h));
    long pid = 0;
    std::ifstream(fs::path(m_root) / "Stubborn" / "pid") >> pid;
    ASSERT_GT(pid, 1);
    // Without this wait SIGTERM could arrive before the program ignores it and end it at once, and
    // the kill would go untested.
    ASSERT_TRUE(IgnoresTerm(pid));
    SERVICE_STATUS st;
    ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
    EXPECT_EQ(State(h), SERVICE_STOPPED);
}

TEST_F(ServiceControlTest, ProcessThatEndedIsStopped) {
    SC_HANDLE h = Create(L"Short", "/bin/true");
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(StartServiceW(h));
    // Nobody stops this service; the state query alone has to notice that the process has ended.
    for (int i = 0; i < 500 && State(h) == SERVICE_RUNNING; ++i) usleep(10000);
    EXPECT_EQ(State(h), SERVICE_STOPPED);
}

TEST_F(ServiceControlTest, StartFailures) {
    SC_HANDLE disabled = Create(L"Off", TEST_SERVICE, SERVICE_DISABLED);
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(StartServiceW(disabled));
    EXPECT_EQ(GetLastServiceError(), ERROR_SERVICE_DISABLED);
    // An absolute path to a missing program is accepted at creation and fails only at the start.
    SC_HANDLE missing = Create(L"NoBinary", "/nonexistent/tool");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(StartServiceW(missing));
    EXPECT_EQ(GetLastServiceError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(State(missing), SERVICE_STOPPED);
}

TEST_F(ServiceControlTest, PidOfAnotherProcessIsNotTheService) {
    SC_HANDLE h = Create(L"Stale", TEST_SERVICE);
    ASSERT_NE(h, nullptr);
    // A pid file naming a live process that started at another time (a reused pid).
    std::ofstream(fs::path(m_root) / "Stale" / "pid") << getpid() << " 1\n";
    EXPECT_EQ(State(h), SERVICE_STOPPED);
    SERVICE_STATUS st;
    // Had the pid alone counted, the stop would have signalled this test program.
    EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
}

TEST_F(ServiceControlTest, DeleteRemovesTheRecord) {
    SC_HANDLE h = Create(L"Gone", TEST_SERVICE);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(DeleteService(h));
    // The handle stays open after the deletion, but calls through it now fail for want of a
    // record.
    EXPECT_FALSE(DeleteService(h));
    EXPECT_EQ(GetLastServiceError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SERVICE_STATUS st;
    EXPECT_FALSE(QueryServiceStatus(h, &st));
    EXPECT_EQ(OpenServiceW(m_scm, L"Gone", SERVICE_ALL_ACCESS), nullptr);
}

TEST(ServiceManager, UnusableStateFolderIsAccessDenied) {
    // Nobody, root included, can create folders in /proc, so the open fails whoever runs the test.
    setenv("TUL_SCM_ROOT", "/proc/self/no-such-folder", 1);
    EXPECT_EQ(OpenSCManagerW(SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastServiceError(), ERROR_ACCESS_DENIED);
    unsetenv("TUL_SCM_ROOT");
}

} // namespace
