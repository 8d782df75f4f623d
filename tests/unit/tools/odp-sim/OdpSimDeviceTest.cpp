// The simulated device's answers, without a network: requests go straight into SimDevice.
#include "tools/odp-sim/Credential.h"
#include "tools/odp-sim/Scenario.h"
#include "tools/odp-sim/SimDevice.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace odpsim {
namespace {

// Shared by the device under test and the expected values. The key text serves as 32 raw bytes,
// the AES-256 key length, and the IV text as 16, one block; neither is decoded from hex.
SiteValues Site() {
    SiteValues s;
    s.groupAddress = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};
    s.keyText = "0123456789ABCDEF0123456789ABCDEF";
    s.ivText = "FEDCBA9876543210";
    s.tokenConstant = "T0KEN";
    s.factoryPassword = "8047";
    return s;
}

// Reads the device's state text into a map, splitting at the first equals sign so that a value may
// contain more of them. Lines without one are skipped. Looking up a missing key with brackets
// yields an empty string, which then fails the comparison.
std::map<std::string, std::string> State(const SimDevice& d) {
    std::map<std::string, std::string> m;
    std::istringstream in(d.StateText(Clock::now()));
    for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

class DeviceTest : public ::testing::Test {
protected:
    // Builds a device from the lines of its own section. The scenario names its site configuration
    // by path, so a real file is written first; each call overwrites the same one.
    SimDevice Make(const std::string& lines) {
        Scenario sc;
        std::string why;
        const std::string conf = ::testing::TempDir() + "/odpsim-site.conf";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the scenario is parsed.
        std::ofstream(conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Security]\nKeyText=" << Site().keyText
                            << "\nIvText=" << Site().ivText << "\nTokenConstant=T0KEN\nFactoryPassword=8047\n";
        EXPECT_TRUE(sc.ParseText("[sim]\ncount=1\nconfig=" + conf + "\n[device 1]\n" + lines, &why)) << why;
        // Throws if the text gave no device, which fails the test at once.
        return SimDevice(sc.Devices().at(0), Site(), Clock::now());
    }

    // A request as a requester builds it, signed with key when the code asks for it.
    static std::pair<Pdu, Bytes> Request(std::uint16_t code, std::vector<Tlv> tlvs, const std::string& key = "") {
        Pdu p;
        p.code = code;
        p.sender = {0x02, 0x50, 0x43, 0, 0, 1};
        p.transId = 77;
        p.tlvs = std::move(tlvs);
        // Encoded before signing, because the digest covers the frame as it stands before the
        // authentication field is filled in.
        Bytes raw = EncodePdu(p);
        // Codes without the authentication bit stay unsigned even when a key is passed, so callers
        // can hand over the same key for queries too.
        if ((code & kAuthBit) && !key.empty()) {
            unsigned int n = 0;
            HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), raw.data(), raw.size(), p.auth.data(), &n);
            // The digest goes into the raw frame as well as the structure, because the device is
            // given both and they must agree.
            std::copy(p.auth.begin(), p.auth.end(), raw.begin() + kAuthOffset);
        }
        return {p, raw};
    }

    // Sends one request and parses the reply. A reply that does not parse is reported and comes
    // back as an empty Pdu, so the caller's own checks can still run.
    static Pdu Answer(SimDevice& d, std::uint16_t code, std::vector<Tlv> tlvs, const std::string& key = "") {
        auto [p, raw] = Request(code, std::move(tlvs), key);
        auto out = d.Handle(p, raw, Clock::now());
        EXPECT_TRUE(out.reply);
        size_t used = 0;
        auto reply = ParsePdu(out.reply->data(), out.reply->size(), &used, nullptr);
        EXPECT_TRUE(reply);
        return reply.value_or(Pdu{});
    }

    // Tells whether the reply is signed with replyKey, which is separate from the request key
    // because a password change can switch keys between the two. A missing reply gives false as
    // well.
    static bool SignedWith(SimDevice& d, std::uint16_t code, std::vector<Tlv> tlvs, const std::string& key,
                           const std::string& replyKey) {
        auto [p, raw] = Request(code, std::move(tlvs), key);
        auto out = d.Handle(p, raw, Clock::now());
        if (!out.reply) return false;
        Bytes zeroed = *out.reply;
        // The signature was made with this field zero, so it has to be cleared in the copy before
        // computing it again. 20 bytes is the length of a SHA-1 digest.
        std::fill(zeroed.begin() + kAuthOffset, zeroed.begin() + kAuthOffset + 20, 0);
        std::array<std::uint8_t, 20> want{};
        unsigned int n = 0;
        HMAC(EVP_sha1(), replyKey.data(), static_cast<int>(replyKey.size()), zeroed.data(), zeroed.size(), want.data(), &n);
        return std::equal(want.begin(), want.end(), out.reply->begin() + kAuthOffset);
    }

    // Text values travel with a terminating NUL that counts towards their length.
    static Tlv Text(std::uint8_t type, const std::string& s) {
        Bytes v(s.begin(), s.end());
        v.push_back(0);
        return {type, v};
    }
};

TEST_F(DeviceTest, RefusedSetChangesNothing) {
    SimDevice d = Make("password=pw01\ntlvs=2-11,22,24,26,34\n");
    // A full snapshot, so that a side effect on any reported value shows up, not just one on the
    // location.
    auto before = State(d);
    // Location is fine, type 28 may not be set.
    Pdu r = Answer(d, kSetRequest, {Text(24, "moved"), Text(28, "http://x/")}, "pw01");
    EXPECT_EQ(r.code, kErrorResponse);
    // The value of an error reply starts with the error code, then the type it refers to: here 2
    // and 28.
    ASSERT_EQ(r.tlvs.size(), 1u);
    EXPECT_EQ(r.tlvs[0].value.at(0), 2);
    EXPECT_EQ(r.tlvs[0].value.at(1), 28);
    auto after = State(d);
    EXPECT_EQ(after["sets_received"], "1");
    // A refused set is still counted as received, so this counter is the one permitted difference
    // and is left out of the comparison.
    before.erase("sets_received");
    after.erase("sets_received");
    EXPECT_EQ(after, before);
    // A wrong credential: error code 1, nothing applied.
    r = Answer(d, kSetRequest, {Text(24, "moved")}, "wrong");
    EXPECT_EQ(r.tlvs.at(0).value.at(0), 1);
    EXPECT_EQ(State(d)["run.location"], "rack 1");
}

TEST_F(DeviceTest, RunningConfigurationNeedsAnExplicitSaveToSurviveAReboot) {
    SimDevice d = Make("password=pw01\n");
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "first")}, "pw01").code, kSetResponse);
    // The set changed the running name only; the saved one is what the next boot loads.
    EXPECT_EQ(State(d)["saved.sysname"], "orvex-1");
    d.Boot(Clock::now());
    EXPECT_EQ(State(d)["run.sysname"], "orvex-1");
    // The empty type 34 entry asks for the save and may travel in the same request as the value it
    // saves.
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "second"), {34, {}}}, "pw01").code, kSetResponse);
    d.Boot(Clock::now());
    EXPECT_EQ(State(d)["run.sysname"], "second");
}

TEST_F(DeviceTest, DeviceWithoutExplicitSaveKeepsEverySet) {
    // Type 34 is missing from this list, so the device has no explicit save and must keep a set at
    // once.
    SimDevice d = Make("password=pw01\ntlvs=2-11,22,24\n");
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "kept")}, "pw01").code, kSetResponse);
    d.Boot(Clock::now());
    EXPECT_EQ(State(d)["run.sysname"], "kept");
}

TEST_F(DeviceTest, QueryAndGetKeepToTheirColumns) {
    SimDevice d = Make("password=pw01\n");
    EXPECT_EQ(Answer(d, kQueryRequest, {{41, {}}}).code, kErrorResponse);      // serial: get only
    EXPECT_EQ(Answer(d, kGetRequest, {{44, {}}}, "pw01").code, kErrorResponse); // salt: query only
    Pdu r = Answer(d, kGetRequest, {{41, {}}, {3, {}}}, "pw01");
    EXPECT_EQ(r.code, kGetResponse);
    ASSERT_EQ(r.tlvs.size(), 2u);
    // Answers follow the order of the request: type 3 was asked second and holds the device's own
    // address.
    EXPECT_EQ(r.tlvs[1].value, Bytes(d.Address().begin(), d.Address().end()));
}

// The salt the way the requester reads it: hex pairs from the end, AES-256-CBC, decimal text.
int ReadSalt(const Bytes& value) {
    // The length includes the final NUL, so n - 1 characters are hex digits.
    const size_t n = value.size();
    Bytes cipher;
    // Pairs are taken from the end, yet each pair is read forwards. With n = 33, the first round
    // reads characters 30 and 31 and the sixteenth reads 0 and 1, giving 16 cipher bytes.
    for (size_t i = 1; i <= (n - 1) / 2; ++i)
        cipher.push_back(static_cast<std::uint8_t>(std::stoi(std::string(value.begin() + static_cast<long>(n - 1 - 2 * i),
                                                                           value.begin() + static_cast<long>(n - 2 * i + 1)),
                                                               nullptr, 16)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Decryption may need up to one block more room than its input.
    Bytes plain(cipher.size() + 16);
    int len = 0, fin = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(Site().keyText.data()),
                       reinterpret_cast<const unsigned char*>(Site().ivText.data()));
    EVP_DecryptUpdate(ctx, plain.data(), &len, cipher.data(), static_cast<int>(cipher.size()));
    const bool ok = EVP_DecryptFinal_ex(ctx, plain.data() + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // Bad padding gives -1, which is none of the salts tested.
    if (!ok) return -1;
    return std::atoi(std::string(plain.begin(), plain.begin() + len + fin).c_str());
}

TEST_F(DeviceTest, SaltIsAnnouncedEncryptedInReversedHexPairs) {
    // One, two and three decimal digits all fit in a single padded block, so the length of the
    // value must not vary.
    for (int salt : {1, 44, 254}) {
        SimDevice d = Make("mode=2\nsalt=" + std::to_string(salt) + "\n");
        Pdu r = Answer(d, kQueryRequest, {{43, {}}, {44, {}}});
        ASSERT_EQ(r.tlvs.size(), 2u);
        // Mode 2 appears in both bytes of the security word.
        EXPECT_EQ(r.tlvs[0].value, (Bytes{0x02, 0x02}));
        EXPECT_EQ(r.tlvs[1].value.back(), 0);
        EXPECT_EQ(r.tlvs[1].value.size(), 33u); // one AES block: 32 hex digits and a NUL
        EXPECT_EQ(ReadSalt(r.tlvs[1].value), salt);
    }
}

TEST_F(DeviceTest, SaltedTokenHasItsRecordLayout) {
    const std::string token = SaltedToken("admin", 7, "T0KEN");
    // 24 record bytes make exactly 32 Base64 characters, so there is no padding to strip after
    // decoding.
    ASSERT_EQ(token.size(), 32u);
    Bytes record(24);
    ASSERT_EQ(EVP_DecodeBlock(record.data(), reinterpret_cast<const unsigned char*>(token.data()), 32), 24);
    unsigned char d1[16];
    unsigned int n = 0;
    // The salt enters the digest as one raw byte after the password and the constant, not as the
    // digit 7.
    const std::string in = std::string("adminT0KEN") + '\x07';
    EVP_Digest(in.data(), in.size(), d1, &n, EVP_md5(), nullptr);
    EXPECT_TRUE(std::equal(d1, d1 + 16, record.begin()));
    EXPECT_EQ(record[21], 7);
    EXPECT_EQ(record[22], 1);
    unsigned sum = 0;
    for (int i = 0; i < 23; ++i) sum += record[i];
    // The last byte brings the sum of the record to 255 modulo 256. If the first 23 bytes add up
    // to 2000, the remainder is 208 and the check byte is 47.
    EXPECT_EQ(record[23], static_cast<std::uint8_t>(255 - sum % 256));
    EXPECT_EQ(TokenSalt(token), std::optional<std::uint8_t>(7));
}

TEST_F(DeviceTest, PasswordChangeRepliesWithTheCredentialTheRequesterChecks) {
    const std::string c = "T0KEN";
    {   // mode 0: new password text on both ends
        SimDevice d = Make("password=old0\n");
        // The new password travels as type 23, encrypted with the old credential. The request is
        // signed with the old key, but the reply already with the new one.
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{23, Rc4(ToBytes("old0"), ToBytes("new0"))}}, "old0", "new0"));
        // A signed get confirms that the new credential is in force for later requests, not just
        // for that one reply.
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, "new0").code, kGetResponse);
    }
    {   // mode 2: the token of the new password and salt; the device keeps the token
        SimDevice d = Make("mode=2\nsalt=9\npassword=old2\n");
        const std::string oldKey = SaltedToken("old2", 9, c), newKey = SaltedToken("new2", 33, c);
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{23, Rc4(ToBytes(oldKey), ToBytes(newKey))}}, oldKey, newKey));
        // The device learns the new salt from the token itself; the request does not carry it
        // separately.
        EXPECT_EQ(State(d)["salt"], "33");
        // It was given a token and never the password text, so it has no password to hash.
        EXPECT_EQ(State(d)["password_sha256"], "unknown");
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, newKey).code, kGetResponse);
    }
    {   // mode 3: the requester forgets the word and keys with the new password text, a save
        // included, until it has asked for the word again
        SimDevice d = Make("mode=3\nsalt=9\npassword=old3\n");
        const std::string oldKey = SaltedToken("old3", 9, c), newKey = SaltedToken("new3", 9, c);
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{23, Rc4(ToBytes(oldKey), ToBytes("new3"))}}, oldKey, "new3"));
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{34, {}}}, "new3", "new3"));
        // The token of the new password is refused here although it becomes the right key later,
        // so the steps of this block must keep their order.
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, newKey).code, kErrorResponse);
        // This query is the turning point: before it the plain text is the key, after it the token
        // is.
        EXPECT_EQ(Answer(d, kQueryRequest, {{43, {}}, {44, {}}}).code, kQueryResponse);
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, "new3").code, kErrorResponse);
        EXPECT_TRUE(SignedWith(d, kGetRequest, {{22, {}}}, newKey, newKey));
    }
}

TEST_F(DeviceTest, ResetToDefaultTakesTheFactoryPassword) {
    const std::string c = "T0KEN";
    {   // device type 1 outside mode 4: the reply is checked with the factory password text
        SimDevice d = Make("mode=2\nsalt=9\npassword=site\nsysname=custom\n");
        const std::string key = SaltedToken("site", 9, c);
        // Moves the running name away from its configured value, so the reset has something
        // visible to undo.
        EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "changed")}, key).code, kSetResponse);
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{36, {}}}, key, "8047"));
        EXPECT_EQ(State(d)["run.sysname"], "custom");
        // The factory password text is accepted as it is until the query below asks for the
        // security word; from then on its salted token is needed.
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, "8047").code, kGetResponse);
        EXPECT_EQ(Answer(d, kQueryRequest, {{43, {}}}).code, kQueryResponse);
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, SaltedToken("8047", 9, c)).code, kGetResponse);
    }
    {   // mode 4: the reply keeps the current credential
        SimDevice d = Make("mode=4\nraw_salt=ABCDEFGH\npassword=site\n");
        const std::string key = SaltedSha256(ToBytes("ABCDEFGH"), "site");
        // The reply is still signed with the key that was valid before the reset, while the next
        // request already needs the factory password.
        EXPECT_TRUE(SignedWith(d, kSetRequest, {{36, {}}}, key, key));
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, SaltedSha256(ToBytes("ABCDEFGH"), "8047")).code, kGetResponse);
    }
}

TEST_F(DeviceTest, ModeFourRepliesUseTheFirstEightSaltBytes) {
    // Ten salt bytes make the two keys differ: the request is signed using all ten, the reply
    // using the first eight.
    SimDevice d = Make("mode=4\nraw_salt=ABCDEFGHIJ\npassword=pw\n");
    EXPECT_TRUE(SignedWith(d, kGetRequest, {{22, {}}}, SaltedSha256(ToBytes("ABCDEFGHIJ"), "pw"),
                           SaltedSha256(ToBytes("ABCDEFGH"), "pw")));
}

// The smallest valid value of a settable type.
Tlv SetValue(std::uint8_t type) {
    const TlvInfo* info = FindTlv(type);
    // A maximum length of 255 is taken to mean text, which gets one character and its NUL. Other
    // types get zero bytes of their minimum length.
    if (info->maxLength == 255) return {type, {'x', 0}};
    return {type, Bytes(info->minLength, 0)};
}

// One request and what must come back. The failed type is compared for error replies alone, and is
// 0 when the request carried no types.
struct Exchange {
    std::uint16_t code;
    std::vector<std::uint8_t> types;
    std::uint16_t reply; // 0: no reply at all
    int failedType = -1; // the type an error reply names
};

// Device lines that set up a fault, then the requests sent in order to one device. Order matters,
// as a limited fault is used up along the way.
struct FaultCase {
    const char* name;
    std::string lines;
    std::vector<Exchange> exchanges;
    // How many requests the fault must have struck, compared with the device's own count at the
    // end.
    int hits;
};

// Adds the table parameter to the device fixture, so table cases can use the same request helpers.
class FaultSelection : public DeviceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultSelection, HitsOnlyTheRequestsItSelects) {
    SimDevice d = Make("password=pw01\n" + GetParam().lines);
    int sets = 0, step = 0;
    for (const Exchange& e : GetParam().exchanges) {
        SCOPED_TRACE("exchange " + std::to_string(++step));
        std::vector<Tlv> tlvs;
        for (std::uint8_t t : e.types) tlvs.push_back(e.code == kSetRequest ? SetValue(t) : Tlv{t, {}});
        // Counts sets that are refused or left unanswered too, because the device counts them as
        // received.
        sets += e.code == kSetRequest;
        auto [p, raw] = Request(e.code, tlvs, "pw01");
        auto out = d.Handle(p, raw, Clock::now());
        // Leaves early because there is nothing to parse, but the request still counts towards the
        // totals below.
        if (!e.reply) {
            EXPECT_FALSE(out.reply);
            continue;
        }
        ASSERT_TRUE(out.reply);
        size_t used = 0;
        auto r = ParsePdu(out.reply->data(), out.reply->size(), &used, nullptr);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->code, e.reply);
        if (e.reply == kErrorResponse) {
            EXPECT_EQ(r->tlvs.at(0).value.at(1), e.failedType);
        }
    }
    auto st = State(d);
    // Checked last, so a fault that strikes silently or once too often is noticed even if the
    // replies looked right.
    EXPECT_EQ(st["fault_hits"], std::to_string(GetParam().hits));
    EXPECT_EQ(st["sets_received"], std::to_string(sets));
}

// Carries no type 10, while the value query below does; the first fault case relies on that
// difference.
const std::vector<std::uint8_t> kInfoQuery = {33, 35, 4, 5, 7, 42, 48, 47, 22, 24, 39, 45, 46};
const std::vector<std::uint8_t> kValueQuery = {6, 7, 8, 9, 10, 11, 22, 24};

// Each case ends with its expected hit count. In the first, the information query lacks type 10
// and does not count, the value query uses up the single hit, and the later query for 10 alone is
// answered. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FaultSelection,
    ::testing::Values(
        // The combined value query is refused once; the information query and the single ones are not.
        FaultCase{"ValueQueryRefusedOnce",
                  "fault=error\nfault_on=query\nfault_tlv=10\nfault_count=1\n",
                  {{kQueryRequest, kInfoQuery, kQueryResponse},
                   {kQueryRequest, kValueQuery, kErrorResponse, 10},
                   {kQueryRequest, {6}, kQueryResponse},
                   {kQueryRequest, {10}, kQueryResponse}},
                  1},
        // Every set of DNS 1 is refused, the sets before and after it are not.
        FaultCase{"SetOfOneTypeRefused",
                  "fault=error\nfault_on=set\nfault_tlv=10\n",
                  {{kSetRequest, {6}, kSetResponse},
                   {kSetRequest, {7, 8, 9}, kSetResponse},
                   {kSetRequest, {10}, kErrorResponse, 10},
                   {kSetRequest, {10}, kErrorResponse, 10},
                   {kQueryRequest, {10}, kQueryResponse},
                   {kSetRequest, {22}, kSetResponse}},
                  2},
        // The error names the listed type the request carries, not its first one.
        FaultCase{"ErrorNamesTheListedType",
                  "fault=error\nfault_on=set\nfault_tlv=9,45\n",
                  {{kSetRequest, {7, 8, 9}, kErrorResponse, 9}, {kSetRequest, {46, 45}, kErrorResponse, 45}},
                  2},
        // Lost frames: the first two requests of any kind, a set among them, go unanswered.
        FaultCase{"FirstRequestsLost",
                  "fault=silent\nfault_count=2\n",
                  {{kQueryRequest, {3}, 0}, {kSetRequest, {26}, 0}, {kQueryRequest, {3}, kQueryResponse}},
                  2},
        // Without a TLV list every request of the kind is hit.
        FaultCase{"EveryGet",
                  "fault=error\nfault_on=get\n",
                  {{kGetRequest, {41}, kErrorResponse, 41}, {kGetRequest, {}, kErrorResponse, 0},
                   {kQueryRequest, {4}, kQueryResponse}},
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, RequestWithAWrongCredentialDoesNotUseUpTheFaultCount) {
    SimDevice d = Make("password=pw01\nfault=error\nfault_on=set\nfault_count=1\n");
    // The credential is checked before the fault, giving code 1. The next, properly signed set
    // meets the fault with code 3, and the third finds it used up.
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "a")}, "wrong").tlvs.at(0).value.at(0), 1);
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "b")}, "pw01").tlvs.at(0).value.at(0), 3);
    EXPECT_EQ(Answer(d, kSetRequest, {Text(22, "c")}, "pw01").code, kSetResponse);
    EXPECT_EQ(State(d)["run.sysname"], "c");
    EXPECT_EQ(State(d)["fault_hits"], "1");
}

TEST_F(DeviceTest, ErrorFaultCarriesItsTextOrNoneAndChangesNothing) {
    // The empty text matters as its own case: the error value must then end after its four leading
    // bytes.
    for (const std::string text : {"DNS server locked", ""}) {
        SCOPED_TRACE("text \"" + text + "\"");
        SimDevice d = Make("password=pw01\nfault=error\nfault_on=set\nfault_tlv=10\nerror_code=4\n"
                           "error_text=" + text + "\n");
        Pdu r = Answer(d, kSetRequest, {{10, {192, 0, 2, 53}}}, "pw01");
        ASSERT_EQ(r.code, kErrorResponse);
        // Error code, type and two zero bytes, followed by the text without a terminating NUL.
        Bytes want = {4, 10, 0, 0};
        want.insert(want.end(), text.begin(), text.end());
        EXPECT_EQ(r.tlvs.at(0).value, want);
        // The address that was sent is not stored, so the running value is still the configured
        // one.
        EXPECT_EQ(State(d)["run.dns1"], "192.0.2.1");
    }
}

TEST_F(DeviceTest, BadAuthenticationFaultKeepsToItsRequestKinds) {
    SimDevice d = Make("password=pw01\nfault=badauth\nfault_on=get\n");
    EXPECT_FALSE(SignedWith(d, kGetRequest, {{22, {}}}, "pw01", "pw01"));
    // A set is outside the fault's kinds, so its reply carries a valid signature.
    EXPECT_TRUE(SignedWith(d, kSetRequest, {Text(22, "renamed")}, "pw01", "pw01"));
}

TEST_F(DeviceTest, ModeFourPasswordValueIsEightSaltBytesThePasswordAndOneNul) {
    struct Case {
        std::string value;
        std::string rawSalt; // in the state file once taken; empty: refused
    };
    // Built by count, because a string made from a literal would stop at the NUL and be empty.
    const std::string nul(1, '\0'), salt = "K3yS4lt9";
    // The second salt holds a backslash and a control byte, which the state text must show as \x5c
    // and \x01. Its literal is split in two so that the letters after \x01 are not read as more
    // hex digits.
    const Case cases[] = {
        {salt + "new-pass" + nul, salt},
        {std::string("A\\b\x01" "cdef") + "new-pass" + nul, "A\\x5cb\\x01cdef"},
        {salt + "new-pass", ""},              // no NUL
        {salt + "new" + nul + "pass" + nul, ""}, // a NUL inside
        {salt + nul, ""},                     // no password
    };
    const std::string oldKey = SaltedSha256(ToBytes("ABCDEFGH"), "old-pass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rawSalt.empty() ? "refused" : c.rawSalt);
        SimDevice d = Make("mode=4\nraw_salt=ABCDEFGH\npassword=old-pass\n");
        Pdu r = Answer(d, kSetRequest, {{23, Rc4(ToBytes(oldKey), ToBytes(c.value))}}, oldKey);
        // A refusal names type 23 with code 3 and must leave both the salt and the old credential
        // working.
        if (c.rawSalt.empty()) {
            ASSERT_EQ(r.code, kErrorResponse);
            EXPECT_EQ(r.tlvs.at(0).value.at(0), 3);
            EXPECT_EQ(r.tlvs.at(0).value.at(1), 23);
            EXPECT_EQ(State(d)["raw_salt"], "ABCDEFGH");
            EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, oldKey).code, kGetResponse);
            continue;
        }
        EXPECT_EQ(r.code, kSetResponse);
        EXPECT_EQ(State(d)["raw_salt"], c.rawSalt);
        // The first eight bytes of the value become the new salt, and the password is what follows
        // without its NUL.
        const Bytes newSalt(c.value.begin(), c.value.begin() + 8);
        EXPECT_EQ(Answer(d, kGetRequest, {{22, {}}}, SaltedSha256(newSalt, "new-pass")).code, kGetResponse);
    }
}

// A device that lies about its address, and one that acts on a request without answering.
TEST_F(DeviceTest, SenderAndNoReplyFaults) {
    SimDevice liar = Make("sender=ff:ff:ff:ff:ff:ff\n");
    EXPECT_EQ(Answer(liar, kQueryRequest, {{4, {}}}).sender, (Mac{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
    SimDevice mute = Make("password=pw01\nfault=noreply\nfault_on=set\n");
    auto [p, raw] = Request(kSetRequest, {{26, {}}}, "pw01");
    auto out = mute.Handle(p, raw, Clock::now());
    EXPECT_FALSE(out.reply);
    // The request was carried out even though nothing came back: type 26 still asks for the
    // reboot.
    EXPECT_TRUE(out.reboot);
    auto [q, qraw] = Request(kQueryRequest, {{4, {}}});
    // The fault is limited to sets, so the same device answers a query.
    EXPECT_TRUE(mute.Handle(q, qraw, Clock::now()).reply);
}

TEST(SiteValuesTest, TokenConstantIsFivePrintableCharacters) {
    // Too long, too short, the right length but with a control character, and empty.
    for (const std::string token : {"DEMO-TOKEN-CONSTANT", "T0KE", "T0K\x01N", ""}) {
        const std::string conf = ::testing::TempDir() + "/odpsim-token.conf";
        std::ofstream(conf) << "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Security]\nKeyText=" << Site().keyText
                            << "\nIvText=" << Site().ivText << "\nTokenConstant=" << token << "\nFactoryPassword=8047\n";
        SiteValues values;
        std::string why;
        EXPECT_FALSE(SiteValues::Load(conf, &values, &why)) << token;
        EXPECT_FALSE(why.empty());
    }
}

struct BadScenario {
    std::string text;
};

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

// A refusal must come with a reason as well, so an empty explanation fails the test.
TEST_P(ScenarioErrors, AreRefusedWithAReason) {
    Scenario sc;
    std::string why;
    EXPECT_FALSE(sc.ParseText(GetParam().text, &why));
    EXPECT_FALSE(why.empty());
}

// Each text breaks one rule, so a refusal can be traced to it. The address base starting with 03
// has the group bit set, which a single device's address must not have.
INSTANTIATE_TEST_SUITE_P(Table, ScenarioErrors,
                         ::testing::Values(BadScenario{"[sim]\ncount=251\n"}, BadScenario{"[sim]\nmac_base=03:00:00:00:00:00\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nip=192.0.2\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nmode=5\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nfault=sometimes\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\ncolour=red\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\ntlvs=9-3\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nraw_salt=short\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nfault_tlv=dns\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nfault_count=-1\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nftp_folder=fw/new\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nftp_folder=..\n"},
                                           BadScenario{"[sim]\ncount=1\n[device 1]\nsender=02:00\n"}));

// The devices of a scenario text that must parse.
std::vector<DeviceSpec> Parsed(const std::string& text) {
    // A parse error is reported here but does not stop the test, so callers check the number of
    // devices before they index.
    Scenario sc;
    std::string why;
    EXPECT_TRUE(sc.ParseText(text, &why)) << why;
    return sc.Devices();
}

TEST(Scenario, DefaultsAndOverridesPerDevice) {
    // The plain device section gives defaults for all devices and a numbered one overrides them.
    // The number put in for {i} counts from 1.
    const auto devs = Parsed("[sim]\ncount=3\nip_base=192.0.2.100\n[device]\nlocation=Lab {i}\n"
                             "[device 2]\nip=192.0.2.9\nweb=http://{ip}:8080/\nmode=3\n");
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_EQ(devs[0].values.at(7), (Bytes{192, 0, 2, 100}));
    // The third device gets base plus 2, so the second one's own address does not shift those
    // after it.
    EXPECT_EQ(devs[2].values.at(7), (Bytes{192, 0, 2, 102}));
    EXPECT_EQ(devs[1].values.at(24), ToBytes(std::string("Lab 2") + '\0'));
    // {ip} takes the overridden address, not the one counted from the base.
    EXPECT_EQ(devs[1].values.at(28), ToBytes(std::string("http://192.0.2.9:8080/") + '\0'));
    EXPECT_EQ(devs[1].securityWord, 0x0303);
    EXPECT_EQ(devs[0].securityWord, 0);
    EXPECT_NE(devs[0].mac, devs[1].mac);
}

TEST(Scenario, FtpFolderAndPasswordShapeTheUpgradeText) {
    // The three devices cover a folder left out, set to empty and named. Left out means fw; empty
    // means no folder at all, without a doubled slash in the text.
    const auto devs = Parsed("[sim]\ncount=3\n[device]\nftp=1\nftp_port=2121\n[device 2]\nftp_folder=\n"
                             "[device 3]\nftp_folder=upload\nftp_password=ftp-own\n");
    ASSERT_EQ(devs.size(), 3u);
    EXPECT_EQ(devs[0].values.at(29), ToBytes(std::string("ftp://192.0.2.3:2121/fw/image.bin") + '\0'));
    EXPECT_EQ(devs[1].values.at(29), ToBytes(std::string("ftp://192.0.2.4:2121/image.bin") + '\0'));
    EXPECT_EQ(devs[2].values.at(29), ToBytes(std::string("ftp://192.0.2.5:2121/upload/image.bin") + '\0'));
    EXPECT_EQ(devs[1].ftpFolder, "");
    // Without its own setting the password is absent, which is different from an empty one.
    EXPECT_FALSE(devs[0].ftpPassword);
    EXPECT_EQ(devs[2].ftpPassword, std::optional<std::string>("ftp-own"));
}

TEST(Scenario, DemoShowsEveryKindOfDevice) {
    const char* source = std::getenv("TUL_SOURCE_DIR");
    // The demo scenario is read from the source tree, so the test fails if the environment does
    // not say where that is.
    ASSERT_TRUE(source);
    std::ifstream in(std::string(source) + "/tools/odp-sim/demo.ini");
    std::stringstream text;
    text << in.rdbuf();
    // The count is put in front of the demo text so that twelve devices are made.
    const auto devs = Parsed("[sim]\ncount=12\n" + text.str());
    ASSERT_EQ(devs.size(), 12u);
    // (device type, AP mode of a type 2 device) of the first twelve
    std::set<std::pair<unsigned, unsigned>> kinds;
    std::set<int> modes;
    std::set<Bytes> firmware, names;
    // Two-byte values are stored high byte first.
    auto u16 = [](const Bytes& v) { return unsigned(v.at(0) << 8 | v.at(1)); };
    for (const DeviceSpec& d : devs) {
        const unsigned type = u16(d.values.at(33));
        // Types above 5 are folded into 0, and the mode is kept for type 2 alone; otherwise
        // unrelated values would add pairs the expected set does not have.
        kinds.insert({type > 5 ? 0 : type, type == 2 ? u16(d.values.at(35)) : 0});
        // The low byte of the security word is the mode.
        modes.insert(d.securityWord & 0xFF);
        firmware.insert(d.values.at(5));
        names.insert(d.values.at(22));
    }
    const std::set<std::pair<unsigned, unsigned>> every = {{0, 0}, {1, 0}, {2, 1}, {2, 2},
                                                           {2, 3}, {3, 0}, {4, 0}, {5, 0}};
    EXPECT_EQ(kinds, every);
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3, 4}));
    // Twelve distinct entries for twelve devices means that no two share a firmware text; the same
    // goes for the names.
    EXPECT_EQ(firmware.size(), 12u);
    EXPECT_EQ(names.size(), 12u);
}

} // namespace
} // namespace odpsim
