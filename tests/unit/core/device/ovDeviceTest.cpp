/*
 * Exercises a device record through its public accessors, with one short scenario per test on
 * newly built records. Within a test, a step often starts from what the previous one left behind,
 * so the order of calls matters. The mutex and adapter tests also rely on state outside the
 * record, a logger attached to the core object or a selected adapter, which must be in place
 * before the record is constructed. The last test runs one writer against two readers and gives no
 * meaning to the values they see in between.
 */
#include "core/device/ovDevice.h"

#include "DeviceTestSupport.h"
#include "core/runtime/ovAppCore.h"
#include "core/base/ovLogger.h"
#include "platform/win32/TextCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace devtest;

// The id expected in NewRecord, 0xF9B9C122, belongs to a record built from this address, so a
// change here needs a new constant there.
const BYTE kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(ovDevice, NewRecord) {
    ScopedSiteConfig config;
    ovDevice d(kMac, kGroup);
    EXPECT_EQ(d.GetId(), 0xF9B9C122u);
    EXPECT_TRUE(d.HasValidId());
    EXPECT_EQ(0, std::memcmp(d.GetMac(), kMac, 6));
    EXPECT_EQ(0, std::memcmp(d.GetDestAddr().data(), kGroup, 6));
    EXPECT_NE(d.GetOdpCtx(), nullptr);
    EXPECT_EQ(d.GetCmdState(), CMDSTATE_PENDING);
    EXPECT_EQ(d.GetPwdSecurity(), 0xFFFFu);
    for (DWORD ip : {d.GetIPv4Address(), d.GetNetmask(), d.GetGateway(), d.GetDns1(), d.GetDns2(),
                     d.GetNtp1(), d.GetSnmpTrapServer(), d.GetSyslog1(), d.GetSyslog2()})
        EXPECT_EQ(ip, 0xFFFFFFFFu);
    EXPECT_EQ(d.GetDhcpStatus(), 2u);
    EXPECT_TRUE(d.IsSkyvaneOn());
    EXPECT_TRUE(d.IsAcDiscoveryOn());
    // Writing 0 to the switches leaves their saved copies alone, so the restore calls bring back
    // 1.
    d.SetSkyvane(0);
    d.SetAcDiscovery(0);
    d.RestoreSkyvane();
    d.RestoreAcDiscovery();
    EXPECT_TRUE(d.IsSkyvaneOn()) << "saved copy starts at 1";
    EXPECT_TRUE(d.IsAcDiscoveryOn());
    EXPECT_TRUE(d.IsMarkedAlive());
    EXPECT_TRUE(d.IsPollReady());
    EXPECT_EQ(d.GetListRow(), -1);
    EXPECT_TRUE(d.IsTypeListEmpty());
    EXPECT_TRUE(d.IsReqPhase());
    EXPECT_EQ(d.GetReceived(), 0u);
    EXPECT_EQ(d.GetSaveMode(), 0u);
    EXPECT_EQ(d.GetFwModelPos(), nullptr);
    EXPECT_EQ(d.GetUpgradeSource()->method, 0u);
    EXPECT_EQ(d.GetUpgradeSource()->port, 0u);
    // The first byte starts at 1, so reading 0 afterwards proves that the getter overwrote the
    // buffer.
    BYTE ip6[16] = {1};
    d.GetIPv6Global(ip6);
    EXPECT_EQ(ip6[0], 0);
}

TEST(ovDevice, SupportedTypes) {
    ovDevice d(kMac, kMac);
    for (odp_type_t t = 0; t < 49; ++t)
        EXPECT_FALSE(d.IsSupport(t));
    d.AddSupportedType(7);
    // A repeated type is stored again, not merged: the list then holds 7 twice and its size is 2.
    d.AddSupportedType(7);
    EXPECT_TRUE(d.IsSupport(7));
    EXPECT_FALSE(d.IsSupport(8));
    EXPECT_EQ(d.GetSupportedTypes().size(), 2u);
    d.ClearSupportedTypes();
    EXPECT_TRUE(d.IsTypeListEmpty());
}

TEST(ovDevice, ReceivedMask) {
    ovDevice d(kMac, kMac);
    d.SetReceived(0xFFFFFFFF);
    // Clearing any of these types takes no bit away, so the full mask must survive the whole loop.
    for (odp_type_t t : {2u, 3u, 12u, 47u, 48u, 0u, 23u}) {
        d.ClearReceived(t);
        EXPECT_EQ(d.GetReceived(), 0xFFFFFFFFu) << t;
    }
    // Type 43 clears bit 23 (0x800000) and nothing else; type 44 clears the next bit, 0x1000000.
    d.ClearReceived(43);
    EXPECT_EQ(d.GetReceived(), 0xFFFFFFFFu & ~0x800000u);
    d.ClearReceived(44);
    EXPECT_FALSE(d.HasReceived(0x1000000));
    d.ClearAllReceived();
    // Asking for no bits succeeds even when nothing has been received.
    EXPECT_TRUE(d.HasReceived(0));
    d.SetReceived(0x8000);
    EXPECT_FALSE(d.HasReceived(0x8000 | 0x80000));
    // SetReceived adds to the mask instead of replacing it: 0x8000 is still there from the call
    // before, so both wanted bits are now present. HasReceived needs every bit asked for.
    d.SetReceived(0x80000);
    EXPECT_TRUE(d.HasReceived(0x8000 | 0x80000));
    d.ClearReceivedMask(0x8000);
    EXPECT_FALSE(d.HasReceived(0x8000));
    EXPECT_TRUE(d.HasAnyReceived());
}

TEST(ovDevice, BusyGraceAndLiveness) {
    ovDevice d(kMac, kMac);
    d.SetBusy();
    EXPECT_EQ(d.GetPollGrace(), 0u);
    // Leaving the busy state puts the grace count at 1. One increment makes it 2, where the record
    // is ready to poll, and a further increment stays at 2.
    d.ClearBusy();
    EXPECT_EQ(d.GetPollGrace(), 1u);
    EXPECT_FALSE(d.IsBusy());
    d.IncPollGrace();
    EXPECT_TRUE(d.IsPollReady());
    d.IncPollGrace();
    EXPECT_EQ(d.GetPollGrace(), 2u);
    d.ClearLiveness();
    EXPECT_TRUE(d.IsGrayedOut());
    // A decrement at zero stays at zero instead of wrapping round to a huge unsigned count.
    d.DecLiveness();
    EXPECT_EQ(d.GetLiveness(), 0u);
    // Reading 4 after one decrement shows that MarkAlive refills the count to 5.
    d.MarkAlive();
    d.DecLiveness();
    EXPECT_EQ(d.GetLiveness(), 4u);
}

TEST(ovDevice, SaveModes) {
    ovDevice d(kMac, kMac);
    // Mode 4 is the one that combines two answers: it counts as unsaved and as apply-and-save at
    // once.
    struct {
        DWORD mode;
        bool unsaved, applyOnly, applyAndSave;
    } cases[] = {{0, false, false, false},
                 {1, false, true, false},
                 {2, false, false, true},
                 {3, true, false, false},
                 {4, true, false, true}};
    for (const auto& c : cases) {
        d.SetSaveMode(c.mode);
        EXPECT_EQ(d.IsUnsaved(), c.unsaved) << c.mode;
        EXPECT_EQ(d.IsApplyOnly(), c.applyOnly) << c.mode;
        EXPECT_EQ(d.IsApplyAndSave(), c.applyAndSave) << c.mode;
    }
}

TEST(ovDevice, AcDiscoveryTexts) {
    ovDevice d(kMac, kMac);
    // Texts without a usable entry appear with both starting values, to show that parsing leaves
    // the switch as it was: ";;" keeps 0 as 0 and 1 as 1. One non-empty entry among the
    // separators, as in ";x;", is enough to turn it on.
    struct {
        const char* text;
        DWORD before, after;
    } cases[] = {{"Disable", 1, 0}, {"AUTO", 0, 1}, {"192.0.2.1;192.0.2.2", 0, 1},
                 {";;", 0, 0},      {";;", 1, 1},   {"", 0, 0},
                 {"", 1, 1},        {";x;", 0, 1}};
    for (const auto& c : cases) {
        d.SetAcDiscovery(c.before);
        d.SetAcDiscoveryText(std::string_view(c.text));
        d.ParseAcDiscovery();
        EXPECT_EQ(d.GetAcDiscovery(), c.after) << c.text;
        EXPECT_EQ(d.GetAcDiscoveryText(), text::FromLatin1(c.text)) << "text kept";
    }
}

TEST(ovDevice, TextsAreLatin1BothWays) {
    ovDevice d(kMac, kMac);
    // The narrow overload widens each byte to the code point of the same value, so the single byte
    // 0xE9 becomes U+00E9; it is not read as UTF-8.
    d.SetSystemName(std::string_view("Caf\xE9"));
    EXPECT_EQ(d.GetSystemName(), L"Caf\u00E9");
    d.SetLocation(std::wstring_view(L"Lab"));
    EXPECT_EQ(d.GetLocation(), L"Lab");
}

// Reads in binary mode because newline translation would damage UTF-16 data, and returns UTF-8 so
// that callers can search with plain narrow literals.
std::string ReadLog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return text::ToUtf8(text::FromUtf16Le(s.str()));
}

TEST(ovDevice, SameAddressSharesOneNamedMutex) {
    std::string path = ::testing::TempDir() + "tul-mutex-" + std::to_string(::getpid()) + ".log";
    // Lines from an earlier log of the same name could satisfy the searches at the end, so the
    // test starts without one.
    std::remove(path.c_str());
    ovAppCore app;
    ovLogger logger(1, text::FromUtf8(path), 0, 0xA00000);
    // The logger has to be attached before the records exist, since the lines searched for below
    // are written as their mutexes are created.
    app.SetLogger(&logger);
    const BYTE mac[6] = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
    {
        ovDevice first(mac, mac);
        ovDevice second(mac, mac);
        // The second record's lock is the first's: while it is held no other thread gets it.
        first.Lock();
        std::shared_ptr<Win32Mutex> named = OpenNamedMutex(L"Global\\MutexDevAABBCC010203");
        DWORD whileHeld = 0, afterwards = 0;
        // A Win32 mutex can be taken again by the thread that owns it, so the probe must run on
        // another thread. The zero timeout makes it report WAIT_TIMEOUT at once instead of
        // blocking.
        std::thread([&] { whileHeld = WaitForSingleObject(named.get(), 0); }).join();
        first.Unlock();
        second.Lock();
        second.Unlock();
        std::thread([&] {
            afterwards = WaitForSingleObject(named.get(), 0);
            // A thread that ends while owning a mutex abandons it, so the probe releases what it
            // acquired.
            if (afterwards == WAIT_OBJECT_0)
                named->Release();
        }).join();
        EXPECT_EQ(whileHeld, WAIT_TIMEOUT);
        EXPECT_EQ(afterwards, WAIT_OBJECT_0);
    }
    app.SetLogger(nullptr);
    std::string log = ReadLog(path);
    // The first record creates the mutex and logs error 0; the second opens the same name and logs
    // 183, ERROR_ALREADY_EXISTS.
    EXPECT_NE(log.find("device mutex name Global\\MutexDevAABBCC010203, error code = 0"), std::string::npos)
        << log;
    EXPECT_NE(log.find("device mutex name Global\\MutexDevAABBCC010203, error code = 183"),
              std::string::npos);
    std::remove(path.c_str());
}

TEST(ovDevice, OwnMacComesFromTheSelectedAdapterOrThePreviousRecord) {
    FakeCore core;
    ovDevice a(kMac, kMac);
    EXPECT_EQ(0, std::memcmp(a.GetOdpCtx()->own_mac, kOwnMac, 6));
    // The first record must be built while an adapter is still selected, because the second has no
    // other source for the address. It uses a different device address to show that the result
    // does not come from its own arguments.
    core.hasAdapter = false;
    ovDevice b(kGroup, kGroup);
    EXPECT_EQ(0, std::memcmp(b.GetOdpCtx()->own_mac, kOwnMac, 6)) << "left from the previous construction";
}

// Task threads write while the window and the poller read: every accessor is race-free.
TEST(ovDevice, AccessorsFromManyThreads) {
    ovDevice d(kMac, kMac);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            // Alternating short and long texts changes the string's length on each write, which a
            // reader without protection could catch half done.
            d.SetModel(std::string_view(i % 2 ? "Model-A" : "Model-BBBBBBBBBBBBBBBBBBBBBBBBBB"));
            d.SetPassword(i % 2 ? L"one" : L"another-password");
            d.SetCmdState(i % 6 - 1);
            d.SetReceived(1u << (i % 29));
            // Holding the lock makes clear and add one step for others who take it. The readers
            // call IsSupport without it, so they may find the list empty in between.
            d.Lock();
            d.ClearSupportedTypes();
            d.AddSupportedType(i % 49);
            d.Unlock();
            BYTE ip6[16] = {static_cast<BYTE>(i)};
            d.SetIPv6Global(ip6);
            BYTE salt[3] = {1, 2, static_cast<BYTE>(i)};
            d.SetSaltBuffer(salt, 3);
            d.SetDestAddr(kGroup);
        }
        // Ends the reader loops, which have no round limit of their own.
        stop = true;
    });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            while (!stop) {
                (void)d.GetModel().size();
                (void)d.GetPassword();
                (void)d.GetCmdState();
                (void)d.HasReceived(3);
                (void)d.IsSupport(7);
                BYTE ip6[16];
                d.GetIPv6Global(ip6);
                (void)d.GetSaltBuffer();
                (void)d.GetDestAddr();
                // Both readers run these read-modify-write calls, so they compete with each other
                // as well as with the writer.
                d.DecLiveness();
                d.IncPollGrace();
                d.ClearReceivedMask(1);
            }
        });
    // The threads use the record and the flag by reference, so they must finish before either goes
    // out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(d.GetModel().empty());
}

} // namespace
