#include "core/runtime/ovEnv.h"
#include "platform/scm/ServiceControl.h"
#include "tests/fixtures/netns/PrivateNetns.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program folder of its own (service wrapper, rule file, tftpd32.ini), a data folder, a
// service state folder and a private network namespace with 192.0.2.1 on a veth end.
class TftpServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        if (!s_ok) return;
        s_link = new testnet::VethPair("tult0", "tult1");
        s_ok = s_link->Ok() && testnet::AddAddress("tult0", "192.0.2.1/24");
    }
    static void TearDownTestSuite() { delete s_link; }

    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for a private network namespace";
        char tmpl[] = "/tmp/tul-tftp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_prog = m_dir / "program";
        m_data = m_dir / "data";
        fs::create_directories(m_prog);
        fs::create_directories(m_data);
        // mkdtemp opens the folder to its owner alone. The execute bits let a server under another
        // account pass through to the data folder, without being able to list this one.
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(m_data, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                    fs::perms::others_exec);
        fs::copy_file(TFTPD32_SVC, m_prog / "tftpd32_svc");
        fs::copy_file(TFTPD32_MAP, m_prog / "tftpd32_svc.map");
        // Both variables must be set before a test uses ovEnv, so that the program files and the
        // service records come from this test's folder.
        setenv("TUL_PROGRAM_DIR", m_prog.c_str(), 1);
        setenv("TUL_SCM_ROOT", (m_dir / "services").c_str(), 1);
    }
    void TearDown() override {
        // A skipped test has made no folder and set no variables, so there is nothing to undo.
        if (!s_ok) return;
        {
            ovEnv env;
            // Done while the variables still point at this test's service records; once they are
            // unset, the call would no longer find them.
            env.RemoveTftpService();
        }
        unsetenv("TUL_PROGRAM_DIR");
        unsetenv("TUL_SCM_ROOT");
        fs::remove_all(m_dir);
    }
    // BaseDirectory is present but empty, so a test that needs a folder has to set it through
    // ovEnv.
    void WriteIni() { std::ofstream(m_prog / "tftpd32.ini") << "[TFTPD32]\nBaseDirectory=\nLocalIP=192.0.2.1\n"; }
    DWORD StartType() {
        SC_HANDLE scm = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
        SC_HANDLE svc = OpenServiceW(scm, L"OvTftpd32_svc", SERVICE_ALL_ACCESS);
        QUERY_SERVICE_CONFIG cfg;
        // 99 is no valid start type, so this result tells a test that the service could not be
        // opened.
        cfg.dwStartType = 99;
        if (svc) QueryServiceConfigW(svc, &cfg);
        if (svc) CloseServiceHandle(svc);
        if (scm) CloseServiceHandle(scm);
        return cfg.dwStartType;
    }
    void SetStartType(DWORD type) {
        SC_HANDLE scm = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
        SC_HANDLE svc = OpenServiceW(scm, L"OvTftpd32_svc", SERVICE_ALL_ACCESS);
        ASSERT_TRUE(ChangeServiceStartType(svc, type));
        CloseServiceHandle(svc);
        CloseServiceHandle(scm);
    }
    // Returns curl's exit status, 0 for a completed transfer. The time limit turns a server that
    // does not answer into a failure instead of a hang.
    int Curl(std::vector<std::string> args) {
        args.insert(args.begin(), {"curl", "-s", "--max-time", "10"});
        return testnet::Run(args);
    }

    static bool s_ok;
    static testnet::VethPair* s_link;
    fs::path m_dir, m_prog, m_data;
};
bool TftpServiceTest::s_ok = false;
testnet::VethPair* TftpServiceTest::s_link = nullptr;

TEST_F(TftpServiceTest, ConfigurationKeysAreWrittenOnlyIntoAnExistingFile) {
    ovEnv env;
    // Without an ini file the setters return 0 and do not create one; the same call returns 1 once
    // WriteIni has run.
    EXPECT_EQ(env.SetTftpBaseDirectory(m_data.wstring()), 0);
    EXPECT_EQ(env.SetTftpLocalIP(L"192.0.2.1"), 0);
    EXPECT_FALSE(fs::exists(m_prog / "tftpd32.ini"));
    EXPECT_EQ(env.GetTftpBaseDirectory(), L"");
    WriteIni();
    EXPECT_EQ(env.SetTftpBaseDirectory(m_data.wstring()), 1);
    EXPECT_EQ(env.GetTftpBaseDirectory(), m_data.wstring());
    EXPECT_EQ(env.GetTftpLocalIP(), L"192.0.2.1");
    EXPECT_EQ(env.SetTftpLocalIP(L"192.0.2.9"), 1);
    EXPECT_EQ(env.GetTftpLocalIP(), L"192.0.2.9");
}

TEST_F(TftpServiceTest, InstallRegistersTheServiceAsTheProgramNamesIt) {
    ovEnv env;
    EXPECT_EQ(env.IsTftpServiceRunning(), 0);
    ASSERT_EQ(env.InstallTftpService(), 1);
    // A second installation is refused with 0 and leaves the first in place, as the queries below
    // show.
    EXPECT_EQ(env.InstallTftpService(), 0);
    SC_HANDLE scm = OpenSCManagerW(SC_MANAGER_ALL_ACCESS);
    SC_HANDLE svc = OpenServiceW(scm, L"OvTftpd32_svc", SERVICE_ALL_ACCESS);
    ASSERT_NE(svc, nullptr);
    QUERY_SERVICE_CONFIG cfg;
    ASSERT_TRUE(QueryServiceConfigW(svc, &cfg));
    EXPECT_EQ(cfg.displayName, L"OvTftpd32 service edition");
    EXPECT_EQ(GetServiceDescription(svc), L"Tftpd32 operates a TFTP server");
    EXPECT_EQ(cfg.binaryPath, (m_prog / "tftpd32_svc").string());
    EXPECT_EQ(cfg.dwStartType, SERVICE_AUTO_START);
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
    EXPECT_EQ(env.RemoveTftpService(), 1);
    EXPECT_EQ(env.RemoveTftpService(), 0);
    // Start returns an error code, where 0 means success. Install, remove and stop work the other
    // way round: 1 is success and 0 is failure.
    EXPECT_EQ(env.StartTftpService(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(TftpServiceTest, ServesTheBaseDirectoryReadOnlyWhileRunning) {
    WriteIni();
    // 3003 bytes need six TFTP blocks of the standard 512 bytes, the last with 443, so the
    // comparison covers a transfer of several blocks.
    std::ofstream(m_data / "image.bin", std::ios::binary) << std::string(3000, '\x5a') << "end";
    fs::permissions(m_data / "image.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
    std::ofstream(m_data / "open.bin") << "keep";
    fs::permissions(m_data / "open.bin", fs::perms::all); // even a world-writable file is not overwritten
    {
        ovEnv env;
        ASSERT_EQ(env.SetTftpBaseDirectory(m_data.wstring()), 1);
        ASSERT_EQ(env.InstallTftpService(), 1);
        ASSERT_EQ(env.StartTftpService(), 0u);
        // Installation registers an automatic start; starting the service changes it to a start on
        // demand.
        EXPECT_EQ(StartType(), SERVICE_DEMAND_START);
        EXPECT_EQ(env.IsTftpServiceRunning(), 1);
    }
    ovEnv env; // a new environment sees the port held by the service
    EXPECT_TRUE(env.IsTftpPortInUse());

    fs::path got = m_dir / "got.bin";
    ASSERT_EQ(Curl({"-o", got.string(), "tftp://192.0.2.1/image.bin"}), 0);
    EXPECT_EQ(ReadAll(got), ReadAll(m_data / "image.bin"));

    std::ofstream(m_dir / "upload.bin") << "evil";
    // The two uploads cover both ways of writing: new.bin would have to be created, open.bin
    // overwritten.
    EXPECT_NE(Curl({"-T", (m_dir / "upload.bin").string(), "tftp://192.0.2.1/new.bin"}), 0);
    EXPECT_NE(Curl({"-T", (m_dir / "upload.bin").string(), "tftp://192.0.2.1/open.bin"}), 0);
    EXPECT_FALSE(fs::exists(m_data / "new.bin"));
    EXPECT_EQ(ReadAll(m_data / "open.bin"), "keep");
    // Nothing outside the folder is reachable.
    EXPECT_NE(Curl({"-o", (m_dir / "x").string(), "tftp://192.0.2.1/../program/tftpd32.ini"}), 0);

    // Start while it runs: nothing changes, not even an automatic start type.
    SetStartType(SERVICE_AUTO_START);
    EXPECT_EQ(env.StartTftpService(), 0u);
    EXPECT_EQ(StartType(), SERVICE_AUTO_START);

    EXPECT_EQ(env.StopTftpService(), 1);
    // Stopping a running service sets the start type back to on demand, although it was automatic
    // just before.
    EXPECT_EQ(StartType(), SERVICE_DEMAND_START);
    EXPECT_EQ(env.IsTftpServiceRunning(), 0);
    // Needs a fresh ovEnv, because env was built while the service held the port and would still
    // report it as in use.
    EXPECT_FALSE(ovEnv().IsTftpPortInUse());

    // Stop of a stopped service: 1, start type left alone.
    SetStartType(SERVICE_AUTO_START);
    EXPECT_EQ(env.StopTftpService(), 1);
    EXPECT_EQ(StartType(), SERVICE_AUTO_START);

    // A restart also works from the stopped state, where it amounts to a plain start.
    EXPECT_EQ(env.RestartTftpService(), 0u);
    EXPECT_EQ(env.IsTftpServiceRunning(), 1);
}

TEST_F(TftpServiceTest, StartThatDoesNotReachRunningStillReportsTheStartCall) {
    std::ofstream(m_prog / "tftpd32.ini") << "[TFTPD32]\nBaseDirectory=/\nLocalIP=192.0.2.1\n";
    ovEnv env;
    ASSERT_EQ(env.InstallTftpService(), 1);
    // The result covers only the start call, so 0 does not mean that files are being served;
    // IsTftpServiceRunning has to be asked for that.
    EXPECT_EQ(env.StartTftpService(), 0u); // the wrapper refuses to serve "/" and ends
    EXPECT_EQ(env.IsTftpServiceRunning(), 0);
}

TEST_F(TftpServiceTest, WithoutServiceManagerEveryOperationFails) {
    // No folder can be created under /proc/self, not even by root, so the service manager has no
    // place for its records.
    setenv("TUL_SCM_ROOT", "/proc/self/none", 1);
    ovEnv env;
    EXPECT_EQ(env.InstallTftpService(), 0);
    EXPECT_EQ(env.StartTftpService(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(env.StopTftpService(), 0);
    EXPECT_EQ(env.IsTftpServiceRunning(), 0);
    EXPECT_EQ(env.RemoveTftpService(), 0);
    // Put back so that TearDown works on this test's own service folder.
    setenv("TUL_SCM_ROOT", (m_dir / "services").c_str(), 1);
}

} // namespace
