/*
 * Tests the adapter list and the UDP port table, first through the parser on fixed /proc/net/udp
 * text, then through the system calls in a private network namespace. The namespace makes exact
 * results possible, since it holds only the interfaces and sockets that a test creates. Those
 * tests need root and are skipped without it.
 */
#include "platform/iphlp/IpHelper.h"
#include "tests/fixtures/netns/PrivateNetns.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Keeps the order of the rows, so comparisons with its result also check sorting.
std::vector<WORD> Ports(const std::vector<MIB_UDPROW>& rows) {
    std::vector<WORD> ports;
    for (const auto& r : rows) ports.push_back(r.wLocalPort);
    return ports;
}

// Ports are hexadecimal in the text: 0045 is 69, 14E9 is 5353 and 0222 is 546.
TEST(ProcNetUdp, ParsesLocalPortsOfBothFamilies) {
    const char* v4 =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "  245: 0100007F:0045 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 1 2 0 0\n"
        " 1021: 00000000:14E9 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 3 2 0 0\n";
    const char* v6 =
        "  sl  local_address                         remote_address                        st\n"
        "  100: 00000000000000000000000001000000:0222 00000000000000000000000000000000:0000 07\n";
    std::vector<MIB_UDPROW> rows;
    iphlp::ParseProcNetUdp(v4, false, rows);
    // Adds to the rows of the first call; the parser must not clear the vector, or the IPv4 ports
    // would be lost.
    iphlp::ParseProcNetUdp(v6, true, rows);
    EXPECT_EQ(Ports(rows), (std::vector<WORD>{69, 5353, 546}));
    EXPECT_EQ(rows[0].dwLocalAddr, 0x0100007Fu);
}

// Each bad line must be passed over without a row. 10000 in hexadecimal is 65536, one more than a
// port can hold.
TEST(ProcNetUdp, SkipsMalformedLines) {
    const struct {
        const char* line;
    } cases[] = {
        {"  1: 0100007F 00000000:0000 07\n"},        // no port
        {"  1: 0100007F:XYZ 00000000:0000 07\n"},    // port not hex
        {"  1: 0100007F:10000 00000000:0000 07\n"},  // port beyond 16 bits
        {"  1: 007F:0045 00000000:0000 07\n"},       // address of the wrong width
        {"garbage\n"},
        {"\n"},
    };
    for (const auto& c : cases) {
        std::vector<MIB_UDPROW> rows;
        // The first line is skipped as the heading, so without this one the bad line would never
        // be parsed and the test would prove nothing.
        iphlp::ParseProcNetUdp(std::string("header\n") + c.line, false, rows);
        EXPECT_TRUE(rows.empty()) << c.line;
    }
}

// The namespace is entered once for the suite and shared by its tests, so each must remove its
// interfaces and sockets before the next one counts them.
class IpHelperNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_inNetns = testnet::EnterPrivateNetns(); }
    void SetUp() override {
        if (!s_inNetns) GTEST_SKIP() << "needs root for a private network namespace";
    }
    static bool s_inNetns;
};
bool IpHelperNetns::s_inNetns = false;

// A veth link always has two ends, so two adapters are expected and loopback is left out. The end
// without an address must still be listed, with an empty address list.
TEST_F(IpHelperNetns, AdaptersCarryMacAndEveryIpv4AddressButNotLoopback) {
    testnet::VethPair veth("tulv0", "tulv1");
    ASSERT_TRUE(veth.Ok());
    ASSERT_TRUE(testnet::SetMac("tulv0", "02:00:00:00:00:01"));
    ASSERT_TRUE(testnet::AddAddress("tulv0", "192.0.2.1/24"));
    ASSERT_TRUE(testnet::AddAddress("tulv0", "192.0.2.5/24"));

    std::vector<IP_ADAPTER_INFO> list;
    ASSERT_EQ(GetAdaptersInfo(list), NO_ERROR);
    ASSERT_EQ(list.size(), 2u);
    // The order of the list is not relied on; the two entries are told apart by name.
    const IP_ADAPTER_INFO& a = list[0].AdapterName == "tulv0" ? list[0] : list[1];
    const IP_ADAPTER_INFO& b = list[0].AdapterName == "tulv0" ? list[1] : list[0];
    EXPECT_EQ(a.AdapterName, "tulv0");
    EXPECT_EQ(a.Description, "tulv0");
    const BYTE mac[6] = {0x02, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(0, memcmp(a.Address, mac, 6));
    EXPECT_EQ(a.IpAddressList, (std::vector<std::string>{"192.0.2.1", "192.0.2.5"}));
    EXPECT_EQ(b.AdapterName, "tulv1");
    EXPECT_TRUE(b.IpAddressList.empty());
}

// With loopback alone the call reports ERROR_NO_DATA and not an empty success.
TEST_F(IpHelperNetns, NoAdapterGivesNoData) {
    std::vector<IP_ADAPTER_INFO> list;
    EXPECT_EQ(GetAdaptersInfo(list), ERROR_NO_DATA);
    EXPECT_TRUE(list.empty());
}

// Returns a bound socket that the caller must close, or -1 if the bind fails. The zeroed structure
// leaves the address as the wildcard, so only family and port are filled in.
int BoundUdp(int family, WORD port) {
    int fd = socket(family, SOCK_DGRAM, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&ss);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        len = sizeof *in;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        len = sizeof *in6;
        int only = 1;
        // Keeps the IPv6 socket from also taking the port for IPv4.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The sockets are opened with 4069 first and 69 second, so the expected order shows that the rows
// are sorted across both families.
TEST_F(IpHelperNetns, UdpTableListsIpv4AndIpv6PortsSorted) {
    int a = BoundUdp(AF_INET, 4069), b = BoundUdp(AF_INET6, 69);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<MIB_UDPROW> rows;
    ASSERT_EQ(GetUdpTable(rows, true), NO_ERROR);
    EXPECT_EQ(Ports(rows), (std::vector<WORD>{69, 4069}));
    close(a);
    close(b);
    // The vector still holds the two old rows, so the call must replace them. An empty table is
    // NO_ERROR here, unlike an empty adapter list.
    ASSERT_EQ(GetUdpTable(rows, true), NO_ERROR);
    EXPECT_TRUE(rows.empty());
}

} // namespace
