/*
 * Drives the TLV handlers through their table, the transaction and send callbacks, and finally
 * whole requests and replies through the protocol module. The fixture holds one device whose MAC
 * and destination address differ; received values come from the MAC, filled ones go to the
 * destination. Received bytes end up in the device record together with a bit in its received mask
 * and sometimes a new command state, and the tests check all three. Outgoing frames are taken from
 * the fake core and dissected byte by byte.
 */
#include "core/device/OdpTlvHandlers.h"

#include "CryptoReference.h"
#include "platform/win32/Format.h"
#include "platform/win32/TextCodec.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace devtest;

const BYTE kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
// Differs from kMac in the last byte only, so a mix-up of the two addresses shows in lookups and
// in sent frames.
const BYTE kDest[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

using Bytes = std::vector<BYTE>;

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<BYTE>(x));
    return b;
}
// Takes a std::string so that NUL bytes inside the value survive when the caller gives the length.
Bytes T(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
// Prints no leading zeros, so 0x0101A8C0 appears as "101A8C0" in the expected values.
std::wstring Hex(DWORD v) {
    return FormatW(L"%X", v);
}
std::wstring Hex16(const BYTE* p) {
    std::wstring s;
    for (int i = 0; i < 16; ++i)
        s += FormatW(L"%02X", p[i]);
    return s;
}

struct Handlers : ::testing::Test {
    // Members are built in this order: the configuration before the core, and the core before the
    // device it owns. They are destroyed in reverse.
    ScopedSiteConfig config;
    FakeCore core;
    ovDevice& dev = core.Add(kMac, kDest);

    // Calls the handler of a type as if the device had sent the value. The slot is zeroed and one
    // byte longer than the longest value, so even 255 bytes are followed by a NUL.
    int Receive(odp_type_t type, const Bytes& value) {
        odp_exchange_t x = Exchange(kMac);
        std::uint8_t slot[256] = {};
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!value.empty())
            std::memcpy(slot, value.data(), value.size());
        return g_OdpTlvReg[type].recv(type, static_cast<std::uint8_t>(value.size()), slot, &x);
    }
    // Asks a handler for the value to send. Buffer and length start with junk, so a handler that
    // leaves either unset is noticed.
    Bytes Fill(odp_type_t type, int* result = nullptr) {
        odp_exchange_t x = Exchange(kDest);
        std::uint8_t value[256];
        std::memset(value, 0xAA, sizeof value);
        std::uint8_t length = 0xEE;
        int r = g_OdpTlvReg[type].fill(type, &length, value, &x);
        if (result)
            *result = r;
        // The handler has to clear the rest of the value area, so that no old bytes follow the
        // value.
        for (int i = length; i < 255; ++i)
            EXPECT_EQ(value[i], 0) << "type " << type << " byte " << i;
        return Bytes(value, value + length);
    }
};

TEST_F(Handlers, TableHasOneRowPerTypeInOrder) {
    for (odp_type_t t = 0; t < ODP_TLV_COUNT; ++t) {
        EXPECT_EQ(g_OdpTlvReg[t].type, t);
        const odp_tlv_desc_t& d = odp_tlv_dictionary[t];
        bool readable = d.perm_discovery != ODP_PERM_NONE || d.perm_get != ODP_PERM_NONE;
        // Types 0 and 1 are exempt from the rule. For the others a receive handler exists exactly
        // when the dictionary lets the type be discovered or read, and a fill handler exactly when
        // it may be set.
        if (t > 1) {
            EXPECT_EQ(g_OdpTlvReg[t].recv != nullptr, readable) << t;
            EXPECT_EQ(g_OdpTlvReg[t].fill != nullptr, d.perm_set != ODP_PERM_NONE) << t;
        }
    }
}

TEST_F(Handlers, ReceivedValuesReachTheirFieldsAndBits) {
    const std::string long255(255, 'L');
    // Sixteen different bytes, F0 to FF, so a swapped or dropped byte changes the result.
    Bytes ip6(16);
    for (int i = 0; i < 16; ++i)
        ip6[i] = static_cast<BYTE>(0xF0 + i);
    struct Case {
        odp_type_t type;
        Bytes value;
        std::function<std::wstring(ovDevice&)> field;
        std::wstring expected;
        DWORD bit;
    } cases[] = {
        {4, T(std::string("AP-100\0junk", 11)), [](ovDevice& d) { return d.GetModel(); }, L"AP-100", 0x4},
        {5, T("V1.2"), [](ovDevice& d) { return d.GetFwVersion(); }, L"V1.2", 0x8},
        {6, B({0, 1}), [](ovDevice& d) { return Hex(d.GetDhcpSetting()); }, L"1", 0x10},
        {7, B({192, 168, 1, 1}), [](ovDevice& d) { return Hex(d.GetIPv4Address()); }, L"101A8C0", 0x20},
        {8, B({255, 255, 255, 0}), [](ovDevice& d) { return Hex(d.GetNetmask()); }, L"FFFFFF", 0x40},
        {9, B({192, 0, 2, 1}), [](ovDevice& d) { return Hex(d.GetGateway()); }, L"10200C0", 0x80},
        {10, B({192, 0, 2, 53}), [](ovDevice& d) { return Hex(d.GetDns1()); }, L"350200C0", 0x100},
        {11, B({192, 0, 2, 54}), [](ovDevice& d) { return Hex(d.GetDns2()); }, L"360200C0", 0x200},
        {12, B({192, 0, 2, 123}), [](ovDevice& d) { return Hex(d.GetNtp1()); }, L"7B0200C0", 0},
        {13, T("ntp.example"), [](ovDevice& d) { return d.GetNtp1Name(); }, L"ntp.example", 0},
        {14, T("public"), [](ovDevice& d) { return d.GetSnmpGetCommunity(); }, L"public", 0},
        {15, T("private"), [](ovDevice& d) { return d.GetSnmpSetCommunity(); }, L"private", 0},
        {16, T("trap"), [](ovDevice& d) { return d.GetSnmpTrapCommunity(); }, L"trap", 0},
        {17, B({192, 0, 2, 9}), [](ovDevice& d) { return Hex(d.GetSnmpTrapServer()); }, L"90200C0", 0},
        {18, B({192, 0, 2, 10}), [](ovDevice& d) { return Hex(d.GetSyslog1()); }, L"A0200C0", 0},
        {19, T("log1"), [](ovDevice& d) { return d.GetSyslog1Name(); }, L"log1", 0},
        {20, B({192, 0, 2, 11}), [](ovDevice& d) { return Hex(d.GetSyslog2()); }, L"B0200C0", 0},
        {21, T("log2"), [](ovDevice& d) { return d.GetSyslog2Name(); }, L"log2", 0},
        {22, T("Caf\xE9"), [](ovDevice& d) { return d.GetSystemName(); }, L"Caf\u00E9", 0x400},
        {22, T(long255), [](ovDevice& d) { return std::to_wstring(d.GetSystemName().size()); }, L"255",
         0x400},
        {24, T(std::string("Lab\0", 4)), [](ovDevice& d) { return d.GetLocation(); }, L"Lab", 0x800},
        {28, T("http://192.0.2.5/"), [](ovDevice& d) { return d.GetWebUrl(); }, L"http://192.0.2.5/", 0x1000},
        {29, T("tftp"), [](ovDevice& d) { return d.GetFwUpgradeInfo1(); }, L"tftp", 0x2000},
        {30, T("ftp"), [](ovDevice& d) { return d.GetFwUpgradeInfo2(); }, L"ftp", 0x4000},
        {33, B({0, 2}), [](ovDevice& d) { return Hex(d.GetDeviceType()); }, L"2", 0x8000},
        {35, B({0, 3}), [](ovDevice& d) { return Hex(d.GetApMode()); }, L"3", 0x10000},
        {37, B({0, 0, 0x0E, 0x10}), [](ovDevice& d) { return std::to_wstring(d.GetUptime()); }, L"3600000",
         0x20000},
        {37, B({0xFF, 0xFF, 0xFF, 0xFF}), [](ovDevice& d) { return Hex(d.GetUptime()); }, L"FFFFFC18",
         0x20000},
        {38, B({0, 1}), [](ovDevice& d) { return Hex(d.GetDhcpStatus()); }, L"1", 0x40000},
        {39, B({0, 1}), [](ovDevice& d) { return std::to_wstring(d.IsLocatorOn()); }, L"1", 0x80000},
        {40, B({0, 0, 1, 0}), [](ovDevice& d) { return Hex(d.GetLocatorMinutes()); }, L"100", 0x100000},
        {41, T("SN123"), [](ovDevice& d) { return d.GetSerialNumber(); }, L"SN123", 0x200000},
        {42, T("B1"), [](ovDevice& d) { return d.GetHwVersion(); }, L"B1", 0x400000},
        {43, B({2, 1}), [](ovDevice& d) { return Hex(d.GetPwdSecurity()); }, L"201", 0x800000},
        {43, B({1}), [](ovDevice& d) { return Hex(d.GetPwdSecurity()); }, L"100", 0x800000},
        {44, B({'4', 'F', 0}), [](ovDevice& d) { return std::to_wstring(d.GetSaltBuffer().size()); }, L"3",
         0x1000000},
        {45, B({0, 2}), [](ovDevice& d) { return Hex(d.GetSkyvane()); }, L"2", 0x2000000},
        {46, T("disable"), [](ovDevice& d) { return d.GetAcDiscoveryText() + Hex(d.GetAcDiscovery()); },
         L"disable0", 0x4000000},
        {47, ip6,
         [](ovDevice& d) {
             BYTE b[16];
             return Hex16(d.GetIPv6LinkLocal(b));
         },
         Hex16(ip6.data()), 0x8000000},
        {48, ip6,
         [](ovDevice& d) {
             BYTE b[16];
             return Hex16(d.GetIPv6Global(b));
         },
         Hex16(ip6.data()), 0x10000000},
        {3, B({2, 0, 0, 0, 0, 9}),
         [](ovDevice& d) {
             // Pads the six address bytes with ten zeros to fill the 16 bytes Hex16 reads, hence
             // the 20 trailing zeros expected.
             return Hex16(T(std::string(reinterpret_cast<const char*>(d.GetSystemMac().data()), 6) +
                            std::string(10, '\0'))
                              .data());
         },
         L"020000000009" + std::wstring(20, L'0'), 0x2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Starting from an empty mask lets the comparison below catch extra bits as well as a
        // missing one.
        dev.ClearAllReceived();
        ASSERT_EQ(Receive(c.type, c.value), 0);
        EXPECT_EQ(c.field(dev), c.expected);
        EXPECT_EQ(dev.GetReceived(), c.bit);
    }
}

TEST_F(Handlers, CommandStateSetByTheAcknowledgingTypes) {
    // Each of these types turns a pending command into a finished one. Type 0 does it with an
    // empty value.
    for (odp_type_t type : {41u, 47u, 48u, 0u}) {
        dev.SetCmdState(CMDSTATE_PENDING);
        ASSERT_EQ(Receive(type, type == 41 ? T("S") : type == 0 ? Bytes{} : Bytes(16)), 0);
        EXPECT_EQ(dev.GetCmdState(), CMDSTATE_DONE) << type;
    }
}

TEST_F(Handlers, ShortFixedValuesAreRefused) {
    struct {
        odp_type_t type;
        size_t length;
    } cases[] = {{3, 5}, {6, 1}, {7, 3}, {37, 3}, {40, 2}, {43, 0}, {47, 15}, {48, 0}};
    // Most lengths are one byte short of the fixed size. Type 43 accepts one byte, as shown above,
    // so only an empty value is refused. A refused value must set no received bit.
    for (const auto& c : cases) {
        dev.ClearAllReceived();
        EXPECT_EQ(Receive(c.type, Bytes(c.length, 1)), -1) << c.type;
        EXPECT_EQ(dev.GetReceived(), 0u) << c.type;
    }
    EXPECT_EQ(dev.GetIPv4Address(), kIPv4Unknown);
}

TEST_F(Handlers, SystemMacDrivesTheRebootStates) {
    // A system MAC after a command means that the device still answers, so pending, done and
    // waiting all lead to waiting for the reboot and report the device as heard. Once it has
    // fallen silent, the same value means it is back. Error states stay until something else
    // changes them.
    struct {
        int before, after;
        bool heard;
    } cases[] = {{CMDSTATE_PENDING, CMDSTATE_WAIT_REBOOT, true},
                 {CMDSTATE_DONE, CMDSTATE_WAIT_REBOOT, true},
                 {CMDSTATE_WAIT_REBOOT, CMDSTATE_WAIT_REBOOT, true},
                 {CMDSTATE_SILENT, CMDSTATE_BACK, false},
                 {CMDSTATE_ERROR, CMDSTATE_ERROR, false},
                 {CMDSTATE_AUTH_ERROR, CMDSTATE_AUTH_ERROR, false},
                 {CMDSTATE_BACK, CMDSTATE_BACK, false}};
    for (const auto& c : cases) {
        // Cleared for each row, so the count below belongs to this row alone.
        core.heard.clear();
        dev.SetCmdState(c.before);
        ASSERT_EQ(Receive(3, Bytes(kMac, kMac + 6)), 0);
        EXPECT_EQ(dev.GetCmdState(), c.after) << c.before;
        ASSERT_EQ(core.heard.size(), c.heard ? 1u : 0u) << c.before;
        if (c.heard) {
            EXPECT_EQ(core.heard[0].first, dev.GetId());
        }
    }
}

TEST_F(Handlers, CapabilitiesRebuildTheListUnlessBusy) {
    // This entry must vanish, because a capabilities value replaces the list instead of adding to
    // it.
    dev.AddSupportedType(40);
    ASSERT_EQ(Receive(2, B({2, 3, 4, 7})), 0);
    EXPECT_EQ(dev.GetSupportedTypes(), (std::vector<odp_type_t>{2, 3, 4, 7}));
    EXPECT_TRUE(dev.HasReceived(0x1));
    dev.ClearAllReceived();
    // While the device is busy the list stays as it was, yet the value still counts as received.
    // Code that waits for bit 0x1 therefore goes on, with the old list.
    dev.SetBusy();
    ASSERT_EQ(Receive(2, B({9, 60})), 0);
    EXPECT_EQ(dev.GetSupportedTypes(), (std::vector<odp_type_t>{2, 3, 4, 7}));
    EXPECT_TRUE(dev.HasReceived(0x1));
    dev.ClearBusy();
    ASSERT_EQ(Receive(2, B({9, 60, 9})), 0);
    EXPECT_EQ(dev.GetSupportedTypes(), (std::vector<odp_type_t>{9, 60, 9}))
        << "duplicates and big types kept";
}

TEST_F(Handlers, ErrorTlv) {
    // All bits start set, so each one an error clears can be seen.
    dev.SetReceived(0xFFFFFFFF);
    dev.SetIPv4Address(0x01020304);
    // The value holds an error code, the refused type, and optionally a two-byte extended error
    // and a message. Here type 7 is refused, which clears its bit 0x20 and resets the address to
    // unknown.
    ASSERT_EQ(Receive(1, B({2, 7})), 0);
    EXPECT_EQ(dev.GetCmdState(), CMDSTATE_ERROR);
    EXPECT_FALSE(dev.HasReceived(0x20));
    EXPECT_EQ(dev.GetIPv4Address(), kIPv4Unknown);
    EXPECT_EQ(dev.GetExtError(), 0u);

    // Code 1 leads to the authentication state, unlike code 2 above. The bytes {0, 5} are the
    // extended error 5, and the rest is the message.
    ASSERT_EQ(Receive(1, B({1, 22, 0, 5, 'b', 'a', 'd'})), 0);
    EXPECT_EQ(dev.GetCmdState(), CMDSTATE_AUTH_ERROR);
    EXPECT_EQ(dev.GetExtError(), 5u);
    EXPECT_EQ(dev.GetErrorText(), L"bad");
    EXPECT_FALSE(dev.HasReceived(0x400));

    ASSERT_EQ(Receive(1, B({3, 24, 0, 6, 'o', 'k', 0, 'x'})), 0);
    EXPECT_EQ(dev.GetErrorText(), L"ok") << "message ends at its NUL";
    ASSERT_EQ(Receive(1, B({3, 24, 0, 9})), 0);
    EXPECT_EQ(dev.GetErrorText(), L"") << "exactly 4 bytes: empty message";
    // Three bytes are too few for an extended error, so the 9 from the call before remains.
    ASSERT_EQ(Receive(1, B({3, 9, 1})), 0);
    EXPECT_EQ(dev.GetExtError(), 9u) << "short form keeps the last extended error";

    // Errors for these types leave the mask alone, although the bits of types 43, 44, 47 and 48
    // are set at this point.
    DWORD before = dev.GetReceived();
    for (int t : {43, 44, 47, 48, 12, 0}) {
        ASSERT_EQ(Receive(1, B({2, t})), 0);
        EXPECT_EQ(dev.GetReceived(), before) << t;
    }
    struct {
        int type;
        std::function<DWORD()> field;
    } ips[] = {{8, [&] { return dev.GetNetmask(); }},
               {9, [&] { return dev.GetGateway(); }},
               {10, [&] { return dev.GetDns1(); }},
               {11, [&] { return dev.GetDns2(); }}};
    for (const auto& c : ips) {
        // All four fields get a known value in each round, so an unknown address can only come
        // from the error just received.
        dev.SetNetmask(1);
        dev.SetGateway(1);
        dev.SetDns1(1);
        dev.SetDns2(1);
        ASSERT_EQ(Receive(1, B({2, c.type})), 0);
        EXPECT_EQ(c.field(), kIPv4Unknown) << c.type;
    }
}

TEST_F(Handlers, FilledValues) {
    // Each row sets a field and lists the exact bytes sent. Numbers go out big-endian in their
    // fixed width: 0x10001 is cut to its low 16 bits {0, 1}, and 0x0102 minutes become {0, 0, 1,
    // 2}. Texts carry their NUL, so an empty location is one zero byte. Locator control and type
    // 45 send 1 for the value 1 and 0 for the value 2. Types 25, 26, 32, 34 and 36 have an empty
    // value and still succeed.
    struct Case {
        odp_type_t type;
        std::function<void(ovDevice&)> set;
        Bytes expected;
    } cases[] = {
        {6, [](ovDevice& d) { d.SetDhcpSetting(0x10001); }, B({0, 1})},
        {7,
         [](ovDevice& d) {
             d.SetIPv4Address(B({192, 0, 2, 7}).data());
         },
         B({192, 0, 2, 7})},
        {8,
         [](ovDevice& d) {
             d.SetNetmask(B({255, 255, 0, 0}).data());
         },
         B({255, 255, 0, 0})},
        {9,
         [](ovDevice& d) {
             d.SetGateway(B({192, 0, 2, 1}).data());
         },
         B({192, 0, 2, 1})},
        {10,
         [](ovDevice& d) {
             d.SetDns1(B({192, 0, 2, 53}).data());
         },
         B({192, 0, 2, 53})},
        {11,
         [](ovDevice& d) {
             d.SetDns2(B({192, 0, 2, 54}).data());
         },
         B({192, 0, 2, 54})},
        {12,
         [](ovDevice& d) {
             d.SetNtp1(B({192, 0, 2, 9}).data());
         },
         B({192, 0, 2, 9})},
        {17,
         [](ovDevice& d) {
             d.SetSnmpTrapServer(B({192, 0, 2, 8}).data());
         },
         B({192, 0, 2, 8})},
        {18,
         [](ovDevice& d) {
             d.SetSyslog1(B({192, 0, 2, 6}).data());
         },
         B({192, 0, 2, 6})},
        {20,
         [](ovDevice& d) {
             d.SetSyslog2(B({192, 0, 2, 5}).data());
         },
         B({192, 0, 2, 5})},
        {13, [](ovDevice& d) { d.SetNtp1Name(std::string_view("ntp")); }, T(std::string("ntp\0", 4))},
        {14, [](ovDevice& d) { d.SetSnmpGetCommunity(std::string_view("g")); }, B({'g', 0})},
        {15, [](ovDevice& d) { d.SetSnmpSetCommunity(std::string_view("s")); }, B({'s', 0})},
        {16, [](ovDevice& d) { d.SetSnmpTrapCommunity(std::string_view("t")); }, B({'t', 0})},
        {19, [](ovDevice& d) { d.SetSyslog1Name(std::string_view("a")); }, B({'a', 0})},
        {21, [](ovDevice& d) { d.SetSyslog2Name(std::string_view("b")); }, B({'b', 0})},
        {22, [](ovDevice& d) { d.SetSystemName(std::wstring_view(L"Caf\u00E9")); },
         B({'C', 'a', 'f', 0xE9, 0})},
        {22, [](ovDevice& d) { d.SetSystemName(std::wstring(300, L'x')); },
         [] {
             // A name of 300 characters is cut to 253 and then terminated, giving 254 bytes in
             // all.
             Bytes b(253, 'x');
             b.push_back(0);
             return b;
         }()},
        {24, [](ovDevice& d) { d.SetLocation(std::wstring_view(L"")); }, B({0})},
        {31, [](ovDevice& d) { d.SetFwFile(L"192.0.2.1/fw.bin"); }, T(std::string("192.0.2.1/fw.bin\0", 17))},
        {46, [](ovDevice& d) { d.SetAcDiscoveryText(std::wstring_view(L"auto")); },
         T(std::string("auto\0", 5))},
        {25, [](ovDevice&) {}, {}},
        {26, [](ovDevice&) {}, {}},
        {32, [](ovDevice&) {}, {}},
        {34, [](ovDevice&) {}, {}},
        {36, [](ovDevice&) {}, {}},
        {27, [](ovDevice& d) { d.SetLocatorControl(1); }, B({0, 1})},
        {39, [](ovDevice& d) { d.SetLocatorControl(2); }, B({0, 0})},
        {40, [](ovDevice& d) { d.SetLocatorMinutes(0x0102); }, B({0, 0, 1, 2})},
        {45, [](ovDevice& d) { d.SetSkyvane(2); }, B({0, 0})},
        {45, [](ovDevice& d) { d.SetSkyvane(1); }, B({0, 1})},
        {48, [](ovDevice& d) { d.SetIPv6Global(Bytes(16, 0x20).data()); }, Bytes(16, 0x20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        c.set(dev);
        // A value no handler is expected to return, so the check below sees only what the handler
        // reported.
        int result = -9;
        EXPECT_EQ(Fill(c.type, &result), c.expected);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(Handlers, TextWithoutAn8BitFormIsNotSent) {
    // The first and last letters lie outside Latin-1. The handler sends nothing rather than an
    // altered name, and Fill also checks that the buffer was left zeroed.
    dev.SetSystemName(std::wstring_view(L"\u0141\u00F3d\u017A"));
    int result = 0;
    EXPECT_TRUE(Fill(22, &result).empty());
    EXPECT_EQ(result, -1);
}

TEST_F(Handlers, UnknownDeviceFails) {
    const BYTE other[6] = {7, 7, 7, 7, 7, 7};
    odp_exchange_t x = Exchange(other);
    std::uint8_t value[256] = {};
    for (odp_type_t t = 0; t < ODP_TLV_COUNT; ++t) {
        // Rows may lack either handler, so both pointers are tested before the call.
        if (g_OdpTlvReg[t].recv) {
            EXPECT_EQ(g_OdpTlvReg[t].recv(t, 4, value, &x), -1) << t;
        }
        if (g_OdpTlvReg[t].fill) {
            // Preset to 9 to show that a failing fill handler sets the length to 0 itself.
            std::uint8_t length = 9;
            EXPECT_EQ(g_OdpTlvReg[t].fill(t, &length, value, &x), -1) << t;
            EXPECT_EQ(length, 0) << t;
        }
    }
}

TEST_F(Handlers, TransactionIds) {
    std::uint32_t id = 0;
    // The id is requested for the destination address but checked below against the MAC, as
    // replies arrive from there.
    ASSERT_EQ(get_next_trans_id(nullptr, kDest, &id), 0);
    EXPECT_EQ(dev.GetTransId(), id);
    EXPECT_EQ(check_trans_id(nullptr, kMac, 0, id), 0);
    // The fake core counts upwards, so this number has not been handed out yet. The check has to
    // stay ahead of the next request for an id.
    EXPECT_EQ(check_trans_id(nullptr, kMac, 0, id + 1), 1);

    const BYTE other[6] = {7, 7, 7, 7, 7, 7};
    std::uint32_t id2 = 0;
    EXPECT_EQ(get_next_trans_id(nullptr, other, &id2), 1) << "unknown destination";
    EXPECT_EQ(check_trans_id(nullptr, kMac, 0, id2), 0) << "the id stays listed";
    // If the registry refuses the id, the call fails and the device keeps the id of its last
    // successful request.
    core.refuseIds = true;
    EXPECT_EQ(get_next_trans_id(nullptr, kDest, &id2), 1);
    EXPECT_EQ(dev.GetTransId(), id);
}

TEST_F(Handlers, SendPduFramesToTheDestination) {
    const Bytes pdu = B({0, 1, 0x80, 0, 1, 2, 3});
    odp_exchange_t x = Exchange(kDest);
    send_pdu(kDest, static_cast<std::uint32_t>(pdu.size()), pdu.data(), &x);
    ASSERT_EQ(core.frames.size(), 1u);
    // The expected frame is the destination, the adapter's own MAC and the type bytes C1 C1, 14
    // bytes in all, followed by the unchanged PDU.
    Bytes expected(kDest, kDest + 6);
    expected.insert(expected.end(), kOwnMac, kOwnMac + 6);
    expected.push_back(0xC1);
    expected.push_back(0xC1);
    expected.insert(expected.end(), pdu.begin(), pdu.end());
    EXPECT_EQ(core.frames[0], expected);

    // An unknown destination and a missing adapter each drop the PDU, so the count of frames stays
    // at one.
    const BYTE other[6] = {7, 7, 7, 7, 7, 7};
    send_pdu(other, static_cast<std::uint32_t>(pdu.size()), pdu.data(), &x);
    core.hasAdapter = false;
    send_pdu(kDest, static_cast<std::uint32_t>(pdu.size()), pdu.data(), &x);
    EXPECT_EQ(core.frames.size(), 1u);
}

// RC4 as published, for reading the enciphered Password TLV.
Bytes Rc4(const std::string& key, const Bytes& data) {
    BYTE s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<BYTE>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<BYTE>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    Bytes out(data.size());
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = data[n] ^ s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

Bytes HmacSha1(const std::string& key, const Bytes& data) {
    Bytes out(20);
    unsigned len = 20;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len);
    return out;
}

// A password change in mode 2 through the real module: the request is signed with the current
// credential and carries the new token enciphered; the reply is checked with the new credential.
TEST_F(Handlers, PasswordChangeThroughTheModule) {
    dev.SetPwdSecurity(0x0202);
    dev.SetPassword(L"old-pass");
    dev.SetNewPassword(L"new-pass-2");
    // Different salts for the two passwords make the old and new tokens differ in both parts, so
    // using the wrong salt fails the test as well.
    dev.SetSalt(40);
    dev.SetNewSalt(41);
    // In this phase requests are signed with the current password. SetRespPhase below switches to
    // the new one.
    dev.ClearRespPhase();
    const std::uint8_t types[] = {23};
    ASSERT_EQ(odp_set_request(dev.GetOdpCtx(), kDest, types, 1), 0);
    ASSERT_EQ(core.frames.size(), 1u);
    // Drops the 14-byte frame header, so the offsets below count from the start of the PDU.
    Bytes pdu(core.frames[0].begin() + 14, core.frames[0].end());

    Bytes unsigned_pdu = pdu;
    // The signature occupies bytes 14 to 33 and is computed over the PDU with that field zeroed.
    std::fill(unsigned_pdu.begin() + 14, unsigned_pdu.begin() + 34, 0);
    EXPECT_EQ(Bytes(pdu.begin() + 14, pdu.begin() + 34), HmacSha1(RefToken("old-pass", 40), unsigned_pdu));
    // The first TLV follows the signature: type at 34, length at 35 and 32 enciphered bytes from
    // 36 to 67.
    ASSERT_EQ(pdu[34], 23);
    ASSERT_EQ(pdu[35], 32);
    Bytes cipher(pdu.begin() + 36, pdu.begin() + 68);
    // The key is the old token, which the device already knows. The plain text is the new token,
    // not the password itself.
    Bytes plain = Rc4(RefToken("old-pass", 40), cipher);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), RefToken("new-pass-2", 41));

    // The device answers with a get response signed with the new credential.
    dev.SetRespPhase();
    Bytes reply = B({0, 1, 0x40, 0x05});
    reply.insert(reply.end(), kMac, kMac + 6);
    DWORD id = dev.GetTransId();
    // The reply must repeat the id of the request, high byte first, to be matched with it.
    reply.insert(reply.end(), {BYTE(id >> 24), BYTE(id >> 16), BYTE(id >> 8), BYTE(id)});
    // Space for the signature, zero while the HMAC is computed. The result is copied in
    // afterwards, at offset 14.
    reply.insert(reply.end(), 20, 0);
    // A system name of three bytes, "ab" and its NUL, followed by a TLV of type 0 and length 0.
    reply.insert(reply.end(), {22, 3, 'a', 'b', 0, 0, 0});
    Bytes auth = HmacSha1(RefToken("new-pass-2", 41), reply);
    std::copy(auth.begin(), auth.end(), reply.begin() + 14);
    ASSERT_EQ(odp_receive(dev.GetOdpCtx(), reply.data(), static_cast<std::uint32_t>(reply.size())), 0);
    EXPECT_EQ(dev.GetSystemName(), L"ab");

    // The same bytes are refused now, which shows that the phase alone decides which credential is
    // used for checking.
    dev.ClearRespPhase(); // checked with the old credential it fails
    EXPECT_EQ(odp_receive(dev.GetOdpCtx(), reply.data(), static_cast<std::uint32_t>(reply.size())), 1);
}

} // namespace

namespace {

// A task thread stores replies while the window and the poller read the record.
TEST_F(Handlers, StoringWhileOtherThreadsRead) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            // Two questions about the list of supported types are asked under one lock, so the
            // storing thread cannot rebuild the list between them. The getters that follow are
            // called without holding it.
            dev.Lock();
            bool any = dev.IsSupport(7) || dev.IsSupport(22);
            dev.Unlock();
            (void)any;
            (void)dev.GetSystemName();
            (void)dev.GetIPv4Address();
            (void)dev.GetCmdState();
            (void)dev.GetSaltBuffer();
            (void)dev.GetErrorText();
            (void)dev.HasReceived(0x400);
        }
    });
    for (int i = 0; i < 500; ++i) {
        // Each round replaces the list, texts, an address and the salt that the reader is using.
        // The address wraps at 256, so round 499 stores 243 as the last octet.
        Receive(2, B({2, 3, 7, 22}));
        Receive(22, T("name-" + std::to_string(i)));
        Receive(7, B({192, 0, 2, i & 0xFF}));
        Receive(44, T("ABCDEF"));
        // Refusing type 22 clears its received bit but keeps the stored name, which is why the
        // final check still finds the last one.
        Receive(1, B({2, 22, 0, 1, 'e'}));
        Receive(3, Bytes(kMac, kMac + 6));
    }
    // Has to come before the join, as the reader leaves its loop only when it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(dev.GetSystemName(), L"name-499");
}

} // namespace
