// The harness and the simulated devices seen from the PC side, without the program's core: a
// small requester on a raw socket in the PC namespace.
#include "tests/e2e/NetnsFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Mac = std::array<std::uint8_t, 6>;
using Clock = std::chrono::steady_clock;

// The low bit of the first byte makes 0x03 a multicast address, so one frame to it reaches all
// simulated devices at once.
const Mac kGroup = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};
// A locally administered unicast address. It goes out as the Ethernet source, the sender field of
// a PDU and the ARP sender, so answers come back to it and not necessarily to the interface's own
// address.
const Mac kPcMac = {0x02, 0x50, 0x43, 0x00, 0x00, 0x01};

// Lower case, high nibble first: 0xc1 becomes "c1". The case matters, because the text is used as
// a key in Mode4Key and compared with fw_sha256 in the state file.
std::string Hex(const std::uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

std::string Sha256Hex(const Bytes& data) {
    unsigned char md[32];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    return Hex(md, 32);
}

// HMAC-SHA1 gives 20 bytes, exactly the size of the authentication field at bytes 14 to 33 of a
// PDU.
std::array<std::uint8_t, 20> Hmac(const std::string& key, const Bytes& data) {
    std::array<std::uint8_t, 20> out{};
    unsigned int n = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &n);
    return out;
}

// OpenSSL 3 keeps RC4 in the legacy provider. Loading a provider explicitly turns off the
// automatic loading of the default one, so that is loaded too; otherwise SHA-1 and SHA-256 could
// no longer be found. The members are initialised in declaration order, so both providers are
// there before the cipher is fetched.
struct Rc4Cipher {
    Rc4Cipher()
        : legacy(OSSL_PROVIDER_load(nullptr, "legacy")), base(OSSL_PROVIDER_load(nullptr, "default")),
          cipher(EVP_CIPHER_fetch(nullptr, "RC4", nullptr)) {}
    ~Rc4Cipher() {
        // The cipher comes from a provider, so it is released before the providers are unloaded.
        EVP_CIPHER_free(cipher);
        OSSL_PROVIDER_unload(legacy);
        OSSL_PROVIDER_unload(base);
    }
    OSSL_PROVIDER* legacy;
    OSSL_PROVIDER* base;
    EVP_CIPHER* cipher;
};

Bytes Rc4(const std::string& key, const Bytes& data) {
    // Made on the first call and kept until the process ends, so the providers are loaded once.
    static const Rc4Cipher rc4;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(data.size() + 16);
    int n = 0;
    // Three steps in a fixed order: choose the cipher, set the key length, then give the key. RC4
    // defaults to a 16 byte key, while a mode 4 key has 64 characters; with the key given first,
    // the rest of it would be ignored.
    EVP_EncryptInit_ex2(ctx, rc4.cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size()));
    // RC4 is a stream cipher, so the output is as long as the input and the 16 spare bytes are cut
    // off again.
    out.resize(static_cast<size_t>(n));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// One type-length-value item of a request. The length is a single byte on the wire, so a value may
// have at most 255 bytes. Queries and gets pass an empty value to ask for a type.
struct Tlv {
    std::uint8_t type;
    Bytes value;
};

// A received frame taken apart by Parse. The raw PDU is kept next to the fields because AuthValid
// has to compute the signature over the original bytes.
struct Reply {
    Mac ethSrc{};
    // Length of the whole frame, including the 14 byte Ethernet header.
    size_t frameLength = 0;
    std::uint16_t code = 0;
    Mac sender{};
    std::uint32_t transId = 0;
    Bytes pdu;
    // Keyed by type, without the End TLV; if a type occurs twice, the later value wins. Reading a
    // missing type with [] adds an empty value, on which at() then throws.
    std::map<int, Bytes> tlvs;
    bool wellFormed = false; // version 1 and a TLV list ending exactly in the End TLV
};

// The PC side: raw frames on the PC end of the veth pair.
class Requester {
public:
    // The socket and the interface index both belong to the calling thread's namespace, so the
    // thread must already be in the PC namespace here.
    explicit Requester(const std::string& iface) {
        // ETH_P_ALL delivers ODP and ARP through one socket, but also copies of the frames sent
        // from this side; Collect sorts them out.
        m_sock = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        m_if = static_cast<int>(if_nametoindex(iface.c_str()));
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(ETH_P_ALL);
        a.sll_ifindex = m_if;
        bind(m_sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        packet_mreq mr{};
        mr.mr_ifindex = m_if;
        // Answers are addressed to kPcMac. Promiscuous mode lets them in even when the interface
        // has another address.
        mr.mr_type = PACKET_MR_PROMISC;
        setsockopt(m_sock, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr);
        // Asks for 4 MiB, so that a burst of answers from 250 devices can wait in the queue until
        // Collect reads it. The kernel caps the value at its own limit.
        int buf = 4 << 20;
        setsockopt(m_sock, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    }
    ~Requester() { close(m_sock); }
    bool Ok() const { return m_sock >= 0 && m_if > 0; }

    // A request PDU; signed with key when the code asks for it.
    static Bytes Pdu(std::uint16_t code, std::uint32_t id, const std::vector<Tlv>& tlvs,
                     const std::optional<std::string>& key = std::nullopt) {
        // Layout: version 1 in bytes 0-1, code in 2-3, sender in 4-9, transaction id in 10-13,
        // authentication in 14-33, TLVs from 34. Numbers are big-endian: code 0x4006 becomes 40 06
        // and id 42 becomes 00 00 00 2a.
        Bytes p = {0, 1, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
        p.insert(p.end(), kPcMac.begin(), kPcMac.end());
        for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<std::uint8_t>(id >> s));
        // Grows the 14 bytes written so far to 34; the 20 added zeros are the authentication
        // field.
        p.resize(34, 0);
        for (const Tlv& t : tlvs) {
            p.push_back(t.type);
            p.push_back(static_cast<std::uint8_t>(t.value.size()));
            p.insert(p.end(), t.value.begin(), t.value.end());
        }
        // The End TLV, type 0 and length 0, closes the list.
        p.push_back(0);
        p.push_back(0);
        // The signature covers the whole PDU with its authentication field still zero, so it is
        // computed after the End TLV is in place and copied in last. Whether to sign depends on
        // the key alone, not on the code: no key or an empty one leaves the zeros.
        if (key && !key->empty()) {
            auto auth = Hmac(*key, p);
            std::copy(auth.begin(), auth.end(), p.begin() + 14);
        }
        return p;
    }

    // The socket is of type SOCK_RAW, so the Ethernet header is built here: destination, source,
    // EtherType. The ARP test passes its own EtherType.
    void Send(const Mac& dst, const Bytes& pdu, std::uint16_t etherType = 0xC1C1) {
        Bytes f(dst.begin(), dst.end());
        f.insert(f.end(), kPcMac.begin(), kPcMac.end());
        f.push_back(static_cast<std::uint8_t>(etherType >> 8));
        f.push_back(static_cast<std::uint8_t>(etherType));
        f.insert(f.end(), pdu.begin(), pdu.end());
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = m_if;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, dst.data(), 6);
        sendto(m_sock, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // Frames of one EtherType that arrive until the wait ends or `enough` of them came.
    std::vector<Bytes> Collect(std::uint16_t etherType, std::chrono::milliseconds wait, size_t enough) {
        std::vector<Bytes> out;
        const auto end = Clock::now() + wait;
        Bytes buf(2048);
        while (out.size() < enough) {
            // The time left is worked out anew each round, so frames of other types cannot stretch
            // the wait. Less than a whole millisecond counts as 0 and ends it.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{m_sock, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check, which decides
            // whether to stop.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            sockaddr_ll from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(m_sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            // Skips frames too short for an Ethernet header and the copies of frames sent from
            // this side. Without the second check a request would be counted as its own answer.
            if (n < 14 || from.sll_pkttype == PACKET_OUTGOING) continue;
            if ((buf[12] << 8 | buf[13]) != etherType) continue;
            out.emplace_back(buf.begin(), buf.begin() + n);
        }
        return out;
    }

    // Expects at least the 14 byte Ethernet header, which Collect guarantees, because the source
    // address is copied before the length check.
    static Reply Parse(const Bytes& f) {
        Reply r;
        r.frameLength = f.size();
        std::copy(f.begin() + 6, f.begin() + 12, r.ethSrc.begin());
        // 14 bytes of Ethernet header, 34 of PDU header and 2 for the End TLV make 50. A shorter
        // frame yields just its source and length; code stays 0 and pdu empty.
        if (f.size() < 14 + 36) return r;
        r.pdu.assign(f.begin() + 14, f.end());
        const Bytes& p = r.pdu;
        r.code = static_cast<std::uint16_t>(p[2] << 8 | p[3]);
        std::copy(p.begin() + 4, p.begin() + 10, r.sender.begin());
        // The cast keeps the top byte from being shifted into the sign bit of an int.
        r.transId = static_cast<std::uint32_t>(p[10]) << 24 | p[11] << 16 | p[12] << 8 | p[13];
        size_t pos = 34;
        while (pos + 2 <= p.size()) {
            const std::uint8_t type = p[pos], len = p[pos + 1];
            // A length that points past the end stops the walk. The TLVs read so far remain, and
            // wellFormed stays false.
            if (pos + 2 + len > p.size()) return r;
            if (type == 0) {
                // The End TLV must also be the last two bytes, so trailing bytes such as padding
                // make the reply count as not well formed.
                r.wellFormed = p[0] == 0 && p[1] == 1 && len == 0 && pos + 2 == p.size();
                return r;
            }
            r.tlvs[type] = Bytes(p.begin() + static_cast<long>(pos) + 2, p.begin() + static_cast<long>(pos) + 2 + len);
            // Moves on by the two header bytes and the value: a 6 byte value at 34 puts the next
            // TLV at 42.
            pos += 2 + len;
        }
        return r;
    }

    // Repeats the signing as in Pdu: zero bytes 14 to 33, compute the HMAC, compare. The PDU must
    // have at least 34 bytes, so a reply that Parse gave up on as too short must not be passed in.
    static bool AuthValid(const Reply& r, const std::string& key) {
        Bytes zeroed = r.pdu;
        std::fill(zeroed.begin() + 14, zeroed.begin() + 34, 0);
        auto want = Hmac(key, zeroed);
        return std::equal(want.begin(), want.end(), r.pdu.begin() + 14);
    }

    // One request to one device, its first ODP answer.
    std::optional<Reply> Ask(const Mac& dst, const Bytes& pdu, std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
        // Takes the next ODP frame without comparing transaction id or sender. Answers to an
        // earlier request must therefore have been read before the next Ask.
        Send(dst, pdu);
        auto frames = Collect(0xC1C1, wait, 1);
        if (frames.empty()) return std::nullopt;
        return Parse(frames.front());
    }

private:
    int m_sock = -1;
    int m_if = 0;
};

// Strings travel with a closing zero byte: "renamed" takes 8 bytes.
Bytes Text(const std::string& s) {
    Bytes v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Stops at the first zero byte, or at the end if there is none.
std::string AsText(const Bytes& v) { return std::string(v.begin(), std::find(v.begin(), v.end(), 0)); }

// Reads key=value lines from a file named after the MAC, such as 02-c1-00-00-00-01.state. The
// first '=' splits a line, so a value may contain more of them. A missing file gives an empty map.
std::map<std::string, std::string> ReadState(const NetnsFixture& f, const Mac& mac) {
    char name[32];
    std::snprintf(name, sizeof name, "%02x-%02x-%02x-%02x-%02x-%02x.state", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    std::ifstream in(f.SimStateDir() + "/" + name);
    std::map<std::string, std::string> state;
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

// Waits until the state file of a device says what pred wants.
template <typename Pred>
bool WaitState(const NetnsFixture& f, const Mac& mac, Pred pred, std::chrono::seconds wait = std::chrono::seconds(10)) {
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        // Reads the file afresh each time. The predicates take the map by value because [] may
        // insert a missing key; such a key reads as empty and simply doesn't match yet.
        if (pred(ReadState(f, mac))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Indexes count from 1, like the [device N] sections of a scenario: device 2 is 02:c1:00:00:00:02.
// The index has to fit in one byte.
Mac DeviceMac(int index) { return {0x02, 0xc1, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index)}; }

// SHA-256 over the salt followed by the password, without a closing zero. The 64 hex characters
// themselves, not the 32 raw bytes, serve as the key for HMAC and RC4.
std::string Mode4Key(const Bytes& salt, const std::string& password) {
    Bytes in = salt;
    in.insert(in.end(), password.begin(), password.end());
    return Sha256Hex(in);
}

// Base of all tests here: puts the thread into the PC namespace, opens the requester there and
// stops the simulator at the end. Members are destroyed in reverse order, so the socket closes
// first, then the thread leaves the namespace, and m_net removes the namespaces last.
class OdpSimE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_net.Ok()) << m_net.Error();
        // Must come before the Requester is made, which opens its socket in the thread's current
        // namespace.
        m_enter.emplace(m_net, NetnsFixture::Side::Pc);
        ASSERT_TRUE(m_enter->Ok());
        m_pc.emplace(m_net.PcIf());
        ASSERT_TRUE(m_pc->Ok());
    }
    // The simulator ends cleanly (no sanitizer report) when it is stopped.
    void TearDown() override {
        // Nothing to stop when a test was skipped before StartSim or the simulator failed to
        // start.
        if (m_sim <= 0) return;
        std::ifstream in(m_net.SimLog());
        std::stringstream log;
        log << in.rdbuf();
        // Stop returns 128 plus the signal number if a signal ended the process, so 0 requires
        // that the simulator handled SIGTERM and exited by itself.
        EXPECT_EQ(m_net.Stop(m_sim), 0) << log.str();
    }
    void StartSim(const std::vector<std::string>& args, const std::string& scenario = "") {
        m_sim = m_net.StartSimulator(args, scenario);
        ASSERT_GT(m_sim, 0) << "simulator did not start, see " << m_net.SimLog();
    }
    // Query of TLV 43 and 44, then the credential of a mode 0 or mode 4 device.
    std::string Key(const Mac& mac, const std::string& password) {
        // The ids start at 101, above the fixed ids the tests use for their own requests. An empty
        // result means no answer or an unexpected code.
        auto r = m_pc->Ask(mac, Requester::Pdu(0x0002, ++m_id, {{43, {}}, {44, {}}}));
        if (!r || r->code != 0x0003) return "";
        // The mode is in the second byte of TLV 43. In mode 4 the salt from TLV 44 is read anew on
        // each call, so after a password change this gives the new key.
        const int mode = r->tlvs[43].at(1);
        return mode == 4 ? Mode4Key(r->tlvs[44], password) : password;
    }

    NetnsFixture m_net;
    std::optional<NetnsFixture::Enter> m_enter;
    std::optional<Requester> m_pc;
    std::uint32_t m_id = 100;
    pid_t m_sim = -1;
};

class Discovery : public OdpSimE2e, public ::testing::WithParamInterface<int> {};

TEST_P(Discovery, EveryDeviceAnswersWithAWellFormedReply) {
    const int count = GetParam();
    StartSim({"--count", std::to_string(count), "--seed", "7"});
    m_pc->Send(kGroup, Requester::Pdu(0x8000, 42, {{2, {}}, {3, {}}, {4, {}}}));
    // Collect returns as soon as count frames are in. A device answering twice would take another
    // one's place, which the number of distinct MACs below reveals.
    auto frames = m_pc->Collect(0xC1C1, std::chrono::seconds(5), static_cast<size_t>(count));
    std::set<Mac> macs;
    for (const Bytes& f : frames) {
        Reply r = Requester::Parse(f);
        ASSERT_TRUE(r.wellFormed);
        EXPECT_EQ(r.code, 0x0001);
        EXPECT_EQ(r.transId, 42u);
        EXPECT_EQ(r.sender, r.ethSrc);
        ASSERT_TRUE(r.tlvs.count(2) && r.tlvs.count(3) && r.tlvs.count(4));
        EXPECT_TRUE(std::equal(r.sender.begin(), r.sender.end(), r.tlvs[3].begin()));
        // Discovery replies are unsigned: the authentication field stays all zero.
        EXPECT_EQ(std::vector<std::uint8_t>(r.pdu.begin() + 14, r.pdu.begin() + 34), Bytes(20, 0));
        EXPECT_FALSE(AsText(r.tlvs[4]).empty());
        macs.insert(r.sender);
    }
    EXPECT_EQ(macs.size(), static_cast<size_t>(count));
    EXPECT_EQ(frames.size(), static_cast<size_t>(count));
}

INSTANTIATE_TEST_SUITE_P(Counts, Discovery, ::testing::Values(1, 250));

TEST_F(OdpSimE2e, QueryAnswersTheScenarioValuesAndRefusesUnpermittedTypes) {
    StartSim({"--count", "2"}, "[device 2]\nsysname=lab-{i}\nip=192.0.2.77\nmodel=OAP-9000\n");
    // The simulator fills in {i} with the device number, so device 2 reports "lab-2".
    auto r = m_pc->Ask(DeviceMac(2), Requester::Pdu(0x0002, 7, {{22, {}}, {7, {}}, {4, {}}, {44, {}}}));
    ASSERT_TRUE(r && r->wellFormed);
    EXPECT_EQ(r->code, 0x0003);
    EXPECT_EQ(AsText(r->tlvs[22]), "lab-2");
    EXPECT_EQ(r->tlvs[7], (Bytes{192, 0, 2, 77}));
    EXPECT_EQ(AsText(r->tlvs[4]), "OAP-9000");
    // Serial Number may not be queried, only read with a get.
    r = m_pc->Ask(DeviceMac(2), Requester::Pdu(0x0002, 8, {{41, {}}}));
    ASSERT_TRUE(r);
    // 0x00FF is the error reply. Its TLV 1 holds the error code in byte 0 and the type it concerns
    // in byte 1, here 2 for type 41.
    EXPECT_EQ(r->code, 0x00FF);
    EXPECT_EQ(r->tlvs[1].at(0), 2);
    EXPECT_EQ(r->tlvs[1].at(1), 41);
}

struct AuthCase {
    int mode;
    std::string password;
};

class Authenticated : public OdpSimE2e, public ::testing::WithParamInterface<AuthCase> {};

// Runs the same steps in both modes: a signed get, a set with a wrong key, then the set with the
// right one. Mode 0 uses the password itself as the key, mode 4 the salted hash.
TEST_P(Authenticated, GetAndSetNeedTheCredentialAndAWrongOneChangesNothing) {
    const auto& c = GetParam();
    StartSim({"--count", "1"}, "[device 1]\nmode=" + std::to_string(c.mode) + "\npassword=" + c.password + "\n");
    const Mac mac = DeviceMac(1);
    const std::string key = Key(mac, c.password);
    ASSERT_FALSE(key.empty());

    auto r = m_pc->Ask(mac, Requester::Pdu(0x4004, 11, {{41, {}}, {22, {}}}, key));
    ASSERT_TRUE(r && r->wellFormed);
    EXPECT_EQ(r->code, 0x4005);
    EXPECT_TRUE(Requester::AuthValid(*r, key));
    EXPECT_EQ(AsText(r->tlvs[22]), "orvex-1");
    EXPECT_EQ(AsText(r->tlvs[41]).substr(0, 3), "OVX");

    // Taken before the query inside the next Key call, so the comparison also shows that a query
    // changes nothing else in the state.
    auto before = ReadState(m_net, mac);
    const std::string wrong = Key(mac, c.password + "x");
    r = m_pc->Ask(mac, Requester::Pdu(0x4006, 12, {{22, Text("hacked")}}, wrong));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x00FF);
    EXPECT_EQ(r->tlvs[1].at(0), 1);
    // Waits for the failure to be recorded before taking the second snapshot, which could
    // otherwise still show the old state.
    ASSERT_TRUE(WaitState(m_net, mac, [](auto s) { return s["auth_failures"] == "1"; }));
    auto after = ReadState(m_net, mac);
    // These two counters may change through the refused set; the rest of the state must be
    // identical.
    for (const char* counter : {"auth_failures", "sets_received"}) {
        before.erase(counter);
        after.erase(counter);
    }
    EXPECT_EQ(before, after);

    r = m_pc->Ask(mac, Requester::Pdu(0x4006, 13, {{22, Text("renamed")}, {34, {}}}, key));
    ASSERT_TRUE(r && r->wellFormed);
    EXPECT_EQ(r->code, 0x4007);
    EXPECT_TRUE(r->tlvs.empty());
    EXPECT_TRUE(Requester::AuthValid(*r, key));
    // The new name must show up both in the running and in the saved configuration.
    EXPECT_TRUE(WaitState(m_net, mac, [](auto s) { return s["run.sysname"] == "renamed" && s["saved.sysname"] == "renamed"; }));
}

INSTANTIATE_TEST_SUITE_P(Modes, Authenticated, ::testing::Values(AuthCase{0, "secret0"}, AuthCase{4, "secret4"}));

TEST_F(OdpSimE2e, PasswordChangeInModeFourTakesTheNewSaltAndPassword) {
    StartSim({"--count", "1"}, "[device 1]\nmode=4\npassword=old-pass\n");
    const Mac mac = DeviceMac(1);
    const std::string key = Key(mac, "old-pass");
    // The plain value of TLV 23 is an 8 byte salt, the new password and a closing zero, 17 bytes
    // here. It is encrypted with RC4 under the old key.
    Bytes value = {'N', 'e', 'w', 'S', 'a', 'l', 't', '8'};
    for (char ch : std::string("new-pass")) value.push_back(static_cast<std::uint8_t>(ch));
    value.push_back(0);
    const std::string replyKey = Mode4Key(Bytes(value.begin(), value.begin() + 8), "new-pass");
    // The request is signed with the old key, but the reply must already be signed with the new
    // one.
    auto r = m_pc->Ask(mac, Requester::Pdu(0x4006, 21, {{23, Rc4(key, value)}}, key));
    ASSERT_TRUE(r && r->wellFormed);
    EXPECT_EQ(r->code, 0x4007);
    EXPECT_TRUE(Requester::AuthValid(*r, replyKey));
    EXPECT_EQ(Key(mac, "new-pass"), replyKey);
    r = m_pc->Ask(mac, Requester::Pdu(0x4004, 22, {{22, {}}}, replyKey));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4005);
}

TEST_F(OdpSimE2e, ArpIsAnsweredForEveryDeviceAddress) {
    StartSim({"--count", "3"});
    for (int i = 1; i <= 3; ++i) {
        // Ethernet hardware type 1, protocol 0x0800, address lengths 6 and 4, operation 1 for a
        // request.
        Bytes arp = {0, 1, 8, 0, 6, 4, 0, 1};
        arp.insert(arp.end(), kPcMac.begin(), kPcMac.end());
        arp.insert(arp.end(), {192, 0, 2, 1, 0, 0, 0, 0, 0, 0, 192, 0, 2, static_cast<std::uint8_t>(2 + i)});
        m_pc->Send({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, arp, 0x0806);
        auto frames = m_pc->Collect(0x0806, std::chrono::seconds(2), 1);
        ASSERT_EQ(frames.size(), 1u);
        const Mac want = DeviceMac(i);
        // The sender MAC of an ARP packet starts at its byte 8, so at 14 + 8 = 22 in the frame;
        // the low byte of the operation is at 14 + 7 = 21.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), frames[0].begin() + 22)) << "device " << i;
        EXPECT_EQ(frames[0][21], 2); // reply
    }
}

TEST_F(OdpSimE2e, RebootGoesSilentThenAnswersAgain) {
    StartSim({"--count", "1"}, "[device 1]\nreboot_ms=600\npassword=pw00\n");
    const Mac mac = DeviceMac(1);
    auto r = m_pc->Ask(mac, Requester::Pdu(0x4006, 31, {{26, {}}}, std::string("pw00")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4007);
    // The reply to the restart request comes before the device goes down, so the test waits for
    // that state before it expects silence.
    ASSERT_TRUE(WaitState(m_net, mac, [](auto s) { return s["down"] == "1"; }));
    // The 100 ms wait fits well into the 600 ms the device stays down.
    EXPECT_FALSE(m_pc->Ask(mac, Requester::Pdu(0x0002, 32, {{3, {}}}), std::chrono::milliseconds(100)));
    ASSERT_TRUE(WaitState(m_net, mac, [](auto s) { return s["down"] == "0" && s["reboots"] == "1"; }));
    r = m_pc->Ask(mac, Requester::Pdu(0x0002, 33, {{3, {}}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x0003);
}

struct FaultCase {
    std::string lines;
    // what the first answer to a query looks like: nullopt = no answer
    std::optional<std::uint16_t> code;
    // When set, the test compares the length alone and doesn't parse. The short answer has 20
    // bytes, too few for Parse to read a code.
    size_t frameLength; // 0: any
};

class Faults : public OdpSimE2e, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, QueryAnswerFollowsTheScript) {
    StartSim({"--count", "1"}, "[device 1]\n" + GetParam().lines);
    m_pc->Send(DeviceMac(1), Requester::Pdu(0x0002, 51, {{7, {}}}));
    // 3000 ms leaves ample room for the answer delayed by 300 ms, while 500 ms of quiet is enough
    // for the silent case.
    auto frames = m_pc->Collect(0xC1C1, std::chrono::milliseconds(GetParam().code ? 3000 : 500), 1);
    if (!GetParam().code) {
        EXPECT_TRUE(frames.empty());
        return;
    }
    ASSERT_EQ(frames.size(), 1u);
    if (GetParam().frameLength) {
        EXPECT_EQ(frames[0].size(), GetParam().frameLength);
        return;
    }
    Reply r = Requester::Parse(frames[0]);
    EXPECT_EQ(r.code, *GetParam().code);
    if (r.code == 0x00FF) {
        EXPECT_EQ(r.tlvs[1].at(0), 9);
        // The error text starts at byte 4 of TLV 1 and runs to its end without a closing zero.
        EXPECT_EQ(std::string(r.tlvs[1].begin() + 4, r.tlvs[1].end()), "busy now");
    }
}

// The last case limits the fault to sets, so a query must still get its normal answer.
INSTANTIATE_TEST_SUITE_P(Scripts, Faults,
                         ::testing::Values(FaultCase{"fault=silent\n", std::nullopt, 0},
                                           FaultCase{"fault=short\nshort_len=20\n", 0x0003, 20},
                                           FaultCase{"fault=error\nerror_code=9\nerror_text=busy now\n", 0x00FF, 0},
                                           FaultCase{"fault=late\nfault_ms=300\n", 0x0003, 0},
                                           FaultCase{"fault=error\nfault_on=set\n", 0x0003, 0}));

// The device still accepts the get and answers 0x4005; just the signature of the reply must not
// match.
TEST_F(OdpSimE2e, BadAuthenticationFaultSignsRepliesWrongly) {
    StartSim({"--count", "1"}, "[device 1]\nfault=badauth\npassword=pw00\n");
    auto r = m_pc->Ask(DeviceMac(1), Requester::Pdu(0x4004, 61, {{22, {}}}, std::string("pw00")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4005);
    EXPECT_FALSE(Requester::AuthValid(*r, "pw00"));
}

// 70000 bytes fill 136 TFTP blocks of 512 bytes and leave 368 for the last. i * 7 alone repeats
// every 256 bytes and would make all blocks alike; i / 251 sets them apart (byte 0 is 0, byte 512
// is 2), so a swapped block changes the hash.
Bytes TestImage() {
    Bytes image(70000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return image;
}

TEST_F(OdpSimE2e, TftpUpgradeFetchesTheImageAndReboots) {
    const std::string dir = m_net.WorkDir() + "/tftp";
    mkdir(dir.c_str(), 0755);
    const Bytes image = TestImage();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(dir + "/img.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    ASSERT_GT(m_net.Spawn(NetnsFixture::Side::Pc,
                          {"/usr/sbin/in.tftpd", "--foreground", "--listen", "--address", "192.0.2.1:69", "--secure", dir},
                          m_net.WorkDir() + "/tftpd.log"),
              0);
    StartSim({"--count", "1"}, "[device 1]\nreboot_ms=300\npassword=pw00\n");
    const Mac mac = DeviceMac(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the TFTP server binds its port
    // TLV 31 names the image to fetch. The FTP tests send TLV 32 without it and upload the image
    // themselves.
    auto r = m_pc->Ask(mac, Requester::Pdu(0x4006, 71, {{32, {}}, {31, Text("tftp://192.0.2.1/img.bin")}},
                                           std::string("pw00")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4007);
    const std::string want = Sha256Hex(image);
    EXPECT_TRUE(WaitState(m_net, mac, [&](auto s) { return s["fw_sha256"] == want && s["reboots"] == "1"; }))
        << ReadState(m_net, mac)["fw_error"];
}

// Read callback for libcurl. user points to the image and the offset reached so far; at the end of
// the image the result is 0, which tells libcurl that the data is complete.
size_t ReadFrom(char* out, size_t size, size_t n, void* user) {
    auto* src = static_cast<std::pair<const Bytes*, size_t>*>(user);
    const size_t k = std::min(size * n, src->first->size() - src->second);
    std::memcpy(out, src->first->data() + src->second, k);
    src->second += k;
    return k;
}

CURLcode FtpPut(const std::string& url, const std::string& password, const Bytes& image) {
    CURL* c = curl_easy_init();
    std::pair<const Bytes*, size_t> src{&image, 0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, "admin");
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    // In active mode the server opens the data connection back to this side, so the PC address
    // must be reachable from the device namespace.
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-"); // active mode
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadFrom);
    curl_easy_setopt(c, CURLOPT_READDATA, &src);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(image.size()));
    // Limits the whole transfer to 20 seconds, so a hanging server makes the test fail instead of
    // blocking it.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return rc;
}

TEST_F(OdpSimE2e, FtpUpgradeTakesAnUploadWithTheDevicePassword) {
    if (access("/usr/sbin/pure-ftpd", X_OK) != 0) GTEST_SKIP() << "pure-ftpd is not installed (scripts/setup.sh)";
    StartSim({"--count", "1"},
             "[device 1]\nftp=1\nftp_address=192.0.2.2\nftp_port=2121\nreboot_ms=300\npassword=ftp-pw\n");
    const Mac mac = DeviceMac(1);
    auto q = m_pc->Ask(mac, Requester::Pdu(0x0002, 80, {{29, {}}}));
    ASSERT_TRUE(q);
    // The upload address can be queried without a credential.
    EXPECT_EQ(AsText(q->tlvs[29]), "ftp://192.0.2.2:2121/fw/image.bin");
    auto r = m_pc->Ask(mac, Requester::Pdu(0x4006, 81, {{32, {}}}, std::string("ftp-pw")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4007);
    const Bytes image = TestImage();
    // A refused login must not use up the pending upgrade: the upload with the right password
    // follows without a new request.
    EXPECT_NE(FtpPut("ftp://192.0.2.2:2121/fw/image.bin", "wrong", image), CURLE_OK);
    ASSERT_EQ(FtpPut("ftp://192.0.2.2:2121/fw/image.bin", "ftp-pw", image), CURLE_OK);
    const std::string want = Sha256Hex(image);
    EXPECT_TRUE(WaitState(m_net, mac, [&](auto s) {
        return s["fw_sha256"] == want && s["fw_source"] == "ftp:fw/image.bin" && s["reboots"] == "1";
    }));
}

// One FTP server setup with an upload that must fail and one that must land.
struct FtpCase {
    const char* name;
    std::string lines; // of device 1, besides its FTP server at 192.0.2.2:2121
    std::string info;  // TLV 29 as the device announces it
    std::string refusedUrl, refusedPassword;
    std::string url, password;
    std::string source; // fw_source once the upload landed
};

class FtpUploads : public OdpSimE2e, public ::testing::WithParamInterface<FtpCase> {};

TEST_P(FtpUploads, LandWhereTheDeviceServerPutsThem) {
    if (access("/usr/sbin/pure-ftpd", X_OK) != 0) GTEST_SKIP() << "pure-ftpd is not installed (scripts/setup.sh)";
    const FtpCase& c = GetParam();
    StartSim({"--count", "1"},
             "[device 1]\nftp=1\nftp_address=192.0.2.2\nftp_port=2121\nreboot_ms=300\npassword=dev-pw\n" +
                 c.lines);
    const Mac mac = DeviceMac(1);
    auto q = m_pc->Ask(mac, Requester::Pdu(0x0002, 90, {{29, {}}}));
    ASSERT_TRUE(q);
    EXPECT_EQ(AsText(q->tlvs[29]), c.info);
    auto r = m_pc->Ask(mac, Requester::Pdu(0x4006, 91, {{32, {}}}, std::string("dev-pw")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, 0x4007);
    const Bytes image = TestImage();
    // What makes this fail depends on the case: a folder that doesn't exist, or the device
    // password on an account with its own. The device password still signs the set above in both.
    EXPECT_NE(FtpPut(c.refusedUrl, c.refusedPassword, image), CURLE_OK);
    // The refused attempt must not have counted as a received image.
    EXPECT_EQ(ReadState(m_net, mac)["fw_count"], "0");
    ASSERT_EQ(FtpPut(c.url, c.password, image), CURLE_OK);
    const std::string want = Sha256Hex(image);
    EXPECT_TRUE(WaitState(m_net, mac, [&](auto s) {
        return s["fw_sha256"] == want && s["fw_source"] == c.source && s["reboots"] == "1";
    })) << ReadState(m_net, mac)["fw_source"];
}

// The last argument turns the name field into the test name's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Servers, FtpUploads,
    ::testing::Values(
        // No upload folder: changing to "fw" fails and the upload lands in the login folder.
        FtpCase{"FolderMissing", "ftp_folder=\n", "ftp://192.0.2.2:2121/image.bin",
                "ftp://192.0.2.2:2121/fw/img.bin", "dev-pw", "ftp://192.0.2.2:2121/img.bin", "dev-pw",
                "ftp:img.bin"},
        // An FTP account with a password of its own refuses the device's password.
        FtpCase{"OwnPassword", "ftp_password=ftp-own\nftp_folder=upload\n",
                "ftp://192.0.2.2:2121/upload/image.bin", "ftp://192.0.2.2:2121/upload/img", "dev-pw",
                "ftp://192.0.2.2:2121/upload/img", "ftp-own", "ftp:upload/img"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
