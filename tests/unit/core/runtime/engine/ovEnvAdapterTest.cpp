/*
 * Checks how ovEnv finds, opens and selects network adapters, and how it sends and filters frames
 * on the selected one. Two veth pairs in a private network namespace, shared by the whole suite,
 * give a known set of four adapters. Most tests build an ovEnv of their own and look at its list,
 * while the frame tests open the far end of a pair with RawLink to see what really crosses the
 * link. The saved adapter choice comes from a fake setting that counts writes.
 */
#include "core/base/TulLog.h"
#include "core/runtime/ovEnv.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/unit/core/runtime/engine/RawLink.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Keeps the saved description in memory and counts writes, so a test can tell a kept choice from a
// replaced one.
class FakeSetting : public IAdapterSetting {
public:
    explicit FakeSetting(std::wstring saved) : value(std::move(saved)) {}
    std::wstring GetAdapter() override { return value; }
    void SetAdapter(const std::wstring& d) override {
        value = d;
        ++writes;
    }
    std::wstring value;
    int writes = 0;
};

class EnvAdapterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_ok = testnet::EnterPrivateNetns();
        if (!s_ok) return;
        s_a = new testnet::VethPair("tula0", "tula1");
        s_b = new testnet::VethPair("tulb0", "tulb1");
        // One failed step is enough to skip every test, because they rely on these exact names and
        // addresses.
        s_ok = s_a->Ok() && s_b->Ok() && testnet::SetMac("tula0", "02:00:00:00:0a:00") &&
               testnet::SetMac("tulb0", "02:00:00:00:0b:00") && testnet::AddAddress("tula0", "192.0.2.1/24") &&
               testnet::AddAddress("tulb0", "192.0.2.129/25");
    }
    static void TearDownTestSuite() {
        // Both pointers are still null when the namespace could not be entered, and deleting null
        // does nothing.
        delete s_a;
        delete s_b;
    }
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "needs root for a private network namespace";
    }
    // Compares the whole description and returns null when there is no match. The record belongs
    // to env, so the pointer must not be used after env is gone.
    static const __IFINFO__* Find(const ovEnv& env, const std::wstring& desc) {
        for (const auto& r : env.GetAdapterList())
            if (r->m_strDescription == desc) return r.get();
        return nullptr;
    }
    static bool s_ok;
    static testnet::VethPair* s_a;
    static testnet::VethPair* s_b;
};
bool EnvAdapterTest::s_ok = false;
testnet::VethPair* EnvAdapterTest::s_a = nullptr;
testnet::VethPair* EnvAdapterTest::s_b = nullptr;

TEST_F(EnvAdapterTest, EveryEthernetAdapterIsOpenedWithItsAddresses) {
    ovEnv env;
    ASSERT_EQ(env.GetAdapterList().size(), 4u); // both ends of both pairs, no loopback
    const __IFINFO__* a = Find(env, L"tula0");
    ASSERT_NE(a, nullptr);
    const BYTE mac[6] = {0x02, 0, 0, 0, 0x0a, 0};
    EXPECT_EQ(0, memcmp(a->m_abMac, mac, 6));
    EXPECT_EQ(a->m_strIPAddress, L"192.0.2.1");
    ASSERT_NE(Find(env, L"tulb0"), nullptr);
    EXPECT_EQ(Find(env, L"tulb0")->m_strIPAddress, L"192.0.2.129");
    // An adapter without an IPv4 address is still listed, with an empty text in place of the
    // address.
    EXPECT_EQ(Find(env, L"tula1")->m_strIPAddress, L"");
    for (const auto& r : env.GetAdapterList()) EXPECT_NE(r->m_pHandle, nullptr);
}

// Capture devices that are no Ethernet link (libpcap's "any", a tun device) are passed over
// before they are opened, with an information line, not an error.
TEST_F(EnvAdapterTest, CaptureDevicesThatAreNoEthernetAreNotOpened) {
    // A tun device carries bare IP packets without an Ethernet header, so frames with an EtherType
    // cannot be sent on it.
    ASSERT_EQ(testnet::Run({"ip", "tuntap", "add", "dev", "tult0", "mode", "tun"}), 0);
    testnet::Run({"ip", "link", "set", "tult0", "up"});
    char dir[] = "/tmp/tul-envlog-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/tul.log";
    std::wstring log;
    {
        ovLogger logger(1, text::FromUtf8(path), 0, 0xA00000);
        SetTulLogger(&logger);
        ovEnv env;
        // The logger is a local object, so the global pointer is cleared before it goes away. The
        // file is read only after the block has destroyed the logger.
        SetTulLogger(nullptr);
        EXPECT_EQ(env.GetAdapterList().size(), 4u);
        EXPECT_EQ(Find(env, L"tult0"), nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    // The log is UTF-16 little endian, so it is read as raw bytes and decoded before the search.
    log = text::FromUtf16Le(std::string(std::istreambuf_iterator<char>(in), {}));
    // The namespace is shared with the other tests, so the extra device must not stay behind. The
    // checks below need only the text already in memory.
    testnet::Run({"ip", "link", "del", "tult0"});
    std::filesystem::remove_all(dir);
    for (const wchar_t* skipped : {L"any", L"tult0"})
        EXPECT_NE(log.find(L"ODP_LOG_INFO] [TUL] " + std::wstring(skipped) + L" is not an Ethernet adapter, skipped"),
                  std::wstring::npos)
            << text::ToUtf8(log);
    EXPECT_EQ(log.find(L"ODP_LOG_ERROR"), std::wstring::npos) << text::ToUtf8(log);
}

TEST_F(EnvAdapterTest, SelectionFollowsTheSavedDescriptionExactly) {
    const struct {
        const wchar_t* saved;
        bool matched;
    } cases[] = {
        {L"tulb0", true},
        {L"TULB0", false}, // letter case counts
        {L"tulb", false},
        {L"", false},
        {L"gone0", false},
    };
    // Without an exact match ovEnv falls back to the first adapter of the list and saves that
    // description once, so the next start finds it. A match writes nothing. "tulb" shows that the
    // beginning of a name is not enough.
    for (const auto& c : cases) {
        FakeSetting setting(c.saved);
        ovEnv env(&setting);
        ASSERT_NE(env.GetCurrentAdapter(), nullptr);
        if (c.matched) {
            EXPECT_EQ(env.GetCurrentAdapter()->m_strDescription, c.saved);
            EXPECT_EQ(setting.writes, 0);
        } else {
            EXPECT_EQ(env.GetCurrentAdapter(), env.GetAdapterList().front().get()) << c.saved;
            EXPECT_EQ(setting.writes, 1);
            EXPECT_EQ(setting.value, env.GetAdapterList().front()->m_strDescription);
        }
    }
}

TEST_F(EnvAdapterTest, SetAdapterPosTakesOnlyRecordsOfTheList) {
    ovEnv env;
    POSITION second = env.GetAdapterList()[1].get();
    env.SetAdapterPos(second);
    EXPECT_EQ(env.GetAdapterPos(), second);
    __IFINFO__ stranger;
    // A record from outside the list is ignored and the selection stays. Null, in contrast, is
    // accepted and clears it, after which there is no MAC address to give and no adapter to send
    // on.
    env.SetAdapterPos(&stranger);
    EXPECT_EQ(env.GetAdapterPos(), second);
    env.SetAdapterPos(nullptr);
    EXPECT_EQ(env.GetCurrentAdapter(), nullptr);
    BYTE mac[6] = {};
    EXPECT_FALSE(env.GetOwnMac(mac));
    EXPECT_FALSE(env.SendFrame(mac, sizeof mac));
}

TEST_F(EnvAdapterTest, FramesAreSentOnTheSelectedAdapterUntilItIsClosed) {
    FakeSetting setting(L"tula0");
    ovEnv env(&setting);
    RawLink peer("tula1");
    ASSERT_TRUE(peer.Ok());
    BYTE own[6] = {};
    ASSERT_TRUE(env.GetOwnMac(own));
    std::vector<unsigned char> frame = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    frame.insert(frame.end(), own, own + 6);
    // With the EtherType and four bytes of PDU the frame has 18 bytes. It must arrive unchanged,
    // neither padded nor cut, for the comparison below to hold.
    frame.insert(frame.end(), {0xC1, 0xC1, 0, 1, 0x80, 0});
    ASSERT_TRUE(env.SendFrame(frame.data(), static_cast<DWORD>(frame.size())));
    EXPECT_EQ(peer.NextOdp(), frame);

    __IFINFO__* cur = env.GetCurrentAdapter();
    pcap_t* h = cur->GetHandle();
    // The caller names the handle that failed, and the adapter is closed only if it still holds
    // that very handle. Null and an already closed handle give false, so two callers that saw the
    // same failure cannot both count as the one that closed it.
    EXPECT_FALSE(cur->CloseFailed(nullptr));
    EXPECT_TRUE(cur->CloseFailed(h));
    EXPECT_FALSE(cur->CloseFailed(h)); // closed once
    EXPECT_EQ(cur->GetHandle(), nullptr);
    EXPECT_FALSE(env.SendFrame(frame.data(), static_cast<DWORD>(frame.size())));
}

TEST_F(EnvAdapterTest, OnlyOdpFramesPassTheFilter) {
    FakeSetting setting(L"tula0");
    ovEnv env(&setting);
    RawLink peer("tula1");
    pcap_t* h = env.GetCurrentAdapter()->GetHandle();
    // The two frames have the same length and differ in EtherType: 0x0800 for IP, 0xC1C1 for ODP.
    // The 0x5A at byte 20 marks the frame as the one sent here.
    std::vector<unsigned char> ip(60, 0), odp(60, 0);
    ip[0] = odp[0] = 0xff;
    ip[12] = 0x08;
    odp[12] = odp[13] = 0xC1;
    odp[20] = 0x5A;
    ASSERT_TRUE(peer.Send(ip));
    ASSERT_TRUE(peer.Send(odp));
    pcap_pkthdr* hdr = nullptr;
    const u_char* data = nullptr;
    int rc = 0;
    // pcap_next_ex returns 0 on a read time-out, hence the repeated tries. The IP frame was sent
    // first, so if the filter let it pass, it would be read first and the check of byte 12 would
    // fail.
    for (int i = 0; i < 10 && rc != 1; ++i) rc = pcap_next_ex(h, &hdr, &data);
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(data[12], 0xC1);
    EXPECT_EQ(data[20], 0x5A);
}

// Binds to all local IPv4 addresses, as sin_addr stays zero. The caller closes the returned
// descriptor; on failure it is closed here and the result is -1.
int BindUdp(WORD port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    return bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 ? fd : (close(fd), -1);
}

TEST_F(EnvAdapterTest, TftpPortInUseIsTakenAtConstruction) {
    {
        ovEnv env;
        EXPECT_FALSE(env.IsTftpPortInUse());
    }
    int fd = BindUdp(69);
    ASSERT_GE(fd, 0);
    // Built while the port is bound but asked after it is released, so a true answer can only come
    // from the moment of construction.
    ovEnv held;
    close(fd);
    EXPECT_TRUE(held.IsTftpPortInUse()); // later changes are not seen
    ovEnv freed;
    EXPECT_FALSE(freed.IsTftpPortInUse());
}

} // namespace
