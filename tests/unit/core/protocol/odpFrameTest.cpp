/*
 * Checks the hash of a MAC address, the parser for the group address and the group address taken
 * from the site configuration. The fixture's Load writes a configuration file, points TUL_CONFIG
 * at it, reloads the configuration and only then g_OdpMulticastMac, because each step reads what
 * the one before left behind. These are process-wide, so TearDown takes the variable back and
 * reloads before it deletes the directory.
 */
#include "core/protocol/odp_frame.h"

#include "core/base/TulLog.h"
#include "core/base/ovSiteConfig.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/site/SiteFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

TEST(HashMac, WorkedValues) {
    const std::uint8_t zero[6] = {};
    const std::uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(HashMac(zero), 0xFFFFFFFFu);
    EXPECT_EQ(HashMac(mac), 0xF9B9C122u);
}

// Accepted are six groups of two hex digits in either case, with one kind of separator throughout.
// Nothing is trimmed: a trailing space is enough for a refusal.
TEST(OdpGroupAddress, Parse) {
    struct Case {
        const wchar_t* text;
        bool ok;
    } cases[] = {{L"03:00:5e:c1:c1:01", true},  {L"03-00-5E-C1-C1-01", true},
                 {L"03:00:5e:c1:c1", false},    {L"03:00:5e:c1:c1:01:02", false},
                 {L"03:00-5e:c1:c1:01", false}, {L"3:00:5e:c1:c1:01", false},
                 {L"03:00:5e:c1:c1:0g", false}, {L"", false},
                 {L"03:00:5e:c1:c1:01 ", false}};
    for (const Case& c : cases) {
        std::uint8_t mac[6] = {};
        EXPECT_EQ(OdpGroupAddress::Parse(c.text, mac), c.ok) << text::ToUtf8(c.text);
        if (c.ok) {
            EXPECT_EQ(mac[5], 0x01);
        }
    }
}

class GroupAddressSetting : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        m_dir = std::filesystem::temp_directory_path() / ("tul-odp-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        unsetenv("TUL_CONFIG");
        ovSiteConfig::Reload();
        std::filesystem::remove_all(m_dir);
    }
    // Returns whether g_OdpMulticastMac took the address; the value goes into the file as it is,
    // so it may be empty.
    bool Load(const std::string& value) {
        std::filesystem::path conf = m_dir / "tul.conf";
        testsite::Write(conf.string(), "[ODP]\nGroupAddress=" + value + "\n");
        setenv("TUL_CONFIG", conf.c_str(), 1);
        ovSiteConfig::Reload();
        return g_OdpMulticastMac.Reload();
    }
    std::filesystem::path m_dir;
};

TEST_F(GroupAddressSetting, ValidAddressIsUsed) {
    ASSERT_TRUE(Load("03:00:5e:c1:c1:01"));
    const std::uint8_t group[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};
    const std::uint8_t other[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x02};
    EXPECT_TRUE(IsOdpMulticastMac(group));
    EXPECT_FALSE(IsOdpMulticastMac(other));
    EXPECT_EQ(std::memcmp(g_OdpMulticastMac, group, 6), 0);
    EXPECT_EQ(HashMac(g_OdpMulticastMac), HashMac(group));
}

TEST_F(GroupAddressSetting, MalformedOrUnicastAddressIsRefusedWithALogLine) {
    std::filesystem::path logPath = m_dir / "tul.log";
    {
        // The logger lives in its own block so that it is destroyed before the file is read back.
        // It is unhooked first, or the global would point to a dead object.
        ovLogger log(1, logPath.wstring(), 0, 0xA00000);
        SetTulLogger(&log);
        // One address is a byte short, one is empty, and one is unicast: the lowest bit of the
        // first byte marks a group address, set in 0x03 and clear in 0x02.
        for (const char* bad : {"03:00:5e:c1:c1", "02:00:5e:c1:c1:01", ""}) {
            EXPECT_FALSE(Load(bad)) << bad;
            EXPECT_FALSE(g_OdpMulticastMac.IsValid());
            const std::uint8_t zero[6] = {};
            // After a refusal not even the all-zero address may count as the group address.
            EXPECT_FALSE(IsOdpMulticastMac(zero));
        }
        SetTulLogger(nullptr);
    }
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The log is UTF-16LE, so it has to be decoded before it can be searched.
    std::wstring text = text::FromUtf16Le(bytes.str());
    EXPECT_NE(text.find(L"\"03:00:5e:c1:c1\" in [ODP] GroupAddress"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"02:00:5e:c1:c1:01\""), std::wstring::npos);
    EXPECT_NE(text.find(L"ODP_LOG_ERROR"), std::wstring::npos);
}

} // namespace
