/*
 * Checks the path from the TFTP service's ini file to the in.tftpd process: reading the two
 * settings, judging them, and turning them into an argument list. The fixture gives each of its
 * tests a fresh folder with a data folder and a link to the root, so the path rules run against
 * real directories. The argument list needs no folder and is tested outside the fixture.
 */
#include "tools/tftpd32_svc/TftpdCommand.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class TftpdCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tul-tftpd-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        fs::create_directory(m_dir + "/data");
        // Gives the cases a path that means the root folder without looking like it. remove_all in
        // TearDown deletes the link itself and does not follow it.
        fs::create_directory_symlink("/", m_dir + "/top");
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void WriteIni(const std::string& body) { std::ofstream(m_dir + "/tftpd32.ini") << body; }
    std::string m_dir;
};

TEST_F(TftpdCommandTest, SettingsAreCheckedBeforeTheServerRuns) {
    const struct {
        std::string base, ip;
        bool ok;
    } cases[] = {
        {"@data", "192.0.2.1", true},
        {"@data", "", true},
        {"@data", "192.0.2.1 --create", false},
        {"@data", "-c", false},
        {"@data", "::1", false},
        {"@data", "192.0.2.256", false},
        {"relative/data", "192.0.2.1", false},
        {"/", "192.0.2.1", false},
        {"//", "192.0.2.1", false},
        {"@top", "192.0.2.1", false},       // a link to the root folder
        {"@data/../top", "192.0.2.1", false},
        {"@missing", "192.0.2.1", false},
        {"", "192.0.2.1", false},
    };
    for (const auto& c : cases) {
        tftpd::Settings s{c.base, c.ip};
        // The folder's name is known only at run time, so a leading @ stands for it:
        // "@data/../top" becomes m_dir + "/data/../top".
        if (!s.baseDirectory.empty() && s.baseDirectory[0] == '@') s.baseDirectory = m_dir + "/" + c.base.substr(1);
        EXPECT_EQ(tftpd::CheckSettings(s).empty(), c.ok) << c.base << " " << c.ip;
    }
}

TEST_F(TftpdCommandTest, ReadsTheIniBesideTheProgram) {
    std::string error;
    EXPECT_FALSE(tftpd::ReadSettings(m_dir, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    WriteIni("[TFTPD32]\nBaseDirectory=" + m_dir + "/data\nLocalIP=192.0.2.1\n");
    auto s = tftpd::ReadSettings(m_dir, error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->baseDirectory, m_dir + "/data");
    EXPECT_EQ(s->localIp, "192.0.2.1");
    // The root folder makes the read itself fail, so a caller gets no settings to work with.
    WriteIni("[TFTPD32]\nBaseDirectory=/\n");
    EXPECT_FALSE(tftpd::ReadSettings(m_dir, error));
}

TEST(TftpdCommandLine, ForegroundReadOnlyOnTheAddress) {
    auto args = tftpd::CommandLine({"/srv/data", "192.0.2.1"}, "/opt/tul/tftpd32_svc.map");
    EXPECT_EQ(args, (std::vector<std::string>{"/usr/sbin/in.tftpd", "--foreground", "--listen", "--ipv4", "--address",
                                              "192.0.2.1:69", "--secure", "--map-file", "/opt/tul/tftpd32_svc.map",
                                              "/srv/data"}));
    EXPECT_EQ(tftpd::CommandLine({"/srv/data", ""}, "m")[5], "0.0.0.0:69");
    for (const auto& a : args) EXPECT_NE(a, "--create");
}

} // namespace
