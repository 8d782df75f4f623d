// The device list's sort keys: each column's order on a small fixture, both directions, the
// tick column, and the strict weak order that std::sort needs, also while core threads rewrite
// the records.
#include "mainwnd/SortSnapshot.h"

#include "TestDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <thread>

namespace {

using namespace listtest;
using Setup = std::function<void(ovDevice&)>;

// One column's order on a few devices. The descending order is tested as the exact reverse of
// ascending, so no two devices of a case may have equal keys: a stable sort would leave such a
// pair unreversed.
struct SortCase {
    const char* name;
    DWORD mask;
    std::vector<Setup> devices; // device i is set up by devices[i]
    std::vector<int> ascending; // the indices in ascending order
};

Setup Type(DWORD type, DWORD mode, bool led = false, bool newFw = false) {
    // The setups run later, in Build, so they capture by value. The text setups copy only a
    // pointer or view, which is enough for string literals; other text would have to outlive the
    // cases.
    return [=](ovDevice& d) {
        d.SetDeviceType(type);
        d.SetApMode(mode);
        d.SetLocatorControl(led ? 1 : 0);
        if (newFw) d.SetNewFwAvailable();
    };
}
Setup Model(const char* text) {
    return [=](ovDevice& d) { d.SetModel(text); };
}
Setup Firmware(const char* text) {
    return [=](ovDevice& d) { d.SetFwVersion(text); };
}
Setup SystemName(std::wstring_view text) {
    return [=](ovDevice& d) { d.SetSystemName(text); };
}
Setup Location(const char* text) {
    return [=](ovDevice& d) { d.SetLocation(text); };
}
Setup Status(std::wstring_view text) {
    return [=](ovDevice& d) { d.SetStatus(text); };
}
Setup Hardware(const char* text) {
    return [=](ovDevice& d) { d.SetHwVersion(text); };
}
Setup IPv4(std::array<BYTE, 4> a) {
    return [=](ovDevice& d) { SetIPv4(d, a); };
}
// Leaves the device as created, which gives the "no address" row for both the IPv4 and the IPv6
// column.
Setup NoAddress() {
    return [](ovDevice&) {};
}
// Support and the switched-on state are set independently, so a case can tell a device that merely
// supports a feature from one that uses it.
Setup Discovery(bool cloud, bool cloudOn, bool controller, bool controllerOn) {
    return [=](ovDevice& d) {
        if (cloud) Support(d, {45});
        if (controller) Support(d, {46});
        d.SetSkyvane(cloudOn ? 1 : 0);
        d.SetAcDiscovery(controllerOn ? 1 : 0);
    };
}
// A null number sets neither the text nor the received flag, so the serial counts as not arrived
// and not as an empty one.
Setup Serial(bool supported, const char* number) {
    return [=](ovDevice& d) {
        if (supported) Support(d, {41});
        if (number) {
            d.SetSerialNumber(number);
            d.SetReceived(0x200000);
        }
    };
}
// The array always has 16 bytes; a shorter list, as in the case with 0x20, 0x01, 0x0d, 0xb8, is
// filled up with zeros.
Setup LinkLocal(std::array<BYTE, 16> a) {
    return [=](ovDevice& d) { d.SetIPv6LinkLocal(a.data()); };
}

const std::vector<SortCase>& Cases() {
    static const std::vector<SortCase> cases = {
        {"IPv4 as host-order numbers, no address last",
         0x20,
         {IPv4({192, 168, 1, 1}), NoAddress(), IPv4({10, 0, 0, 1}), IPv4({10, 0, 0, 200})},
         {2, 3, 0, 1}},
        {"Type: switch first, AP mode 1, 2, 3, LED after newer firmware after plain",
         0x2,
         {Type(2, 2), Type(1, 0), Type(2, 1, true), Type(2, 1), Type(2, 3), Type(2, 1, false, true)},
         {1, 3, 5, 2, 0, 4}},
        {"Model ignores case", 0x4, {Model("beta"), Model("Alpha"), Model("Gamma"), Model("alpha2")}, {1, 3, 0, 2}},
        {"Model keeps its line break", 0x4, {Model("OAP\r\n2"), Model("OAP1")}, {0, 1}},
        {"Firmware Version as text", 0x8, {Firmware("V2.10"), Firmware("v1.00"), Firmware("V10.0")}, {1, 2, 0}},
        {"MAC bytes unsigned, first byte first",
         0x10,
         {[](ovDevice&) {}, [](ovDevice&) {}, [](ovDevice&) {}},
         {1, 2, 0}},
        {"System Name folds Latin-1 letters", 0x40, {SystemName(L"\u00C9lan2"), SystemName(L"\u00E9lan"), SystemName(L"zeta")},
         {2, 1, 0}},
        {"Location ignores case", 0x80, {Location("b"), Location("A")}, {1, 0}},
        {"Status ignores case", 0x100, {Status(L"Success"), Status(L"failed")}, {1, 0}},
        {"Controller Discovery weights",
         0x200,
         {Discovery(true, true, true, true), Discovery(false, false, false, false), Discovery(true, false, false, false),
          Discovery(true, true, false, false), Discovery(false, false, true, true), Discovery(true, false, true, false)},
         {1, 2, 3, 4, 5, 0}},
        {"Serial Number: text, then support and arrival",
         0x400,
         {Serial(true, nullptr), Serial(false, nullptr), Serial(true, "B123"), Serial(true, "a999")},
         {1, 0, 3, 2}},
        {"Hardware Version as text", 0x800, {Hardware("2.0"), Hardware("10.1"), Hardware("1.5")}, {2, 1, 0}},
        {"IPv6 link-local bytes unsigned, none first",
         0x1000,
         {LinkLocal({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), NoAddress(),
          LinkLocal({0x20, 0x01, 0x0d, 0xb8})},
         {1, 2, 0}},
    };
    return cases;
}

// Devices 0, 1, 2 of the MAC case: 80-..., 00-..., 7F-....
std::vector<std::unique_ptr<ovDevice>> Build(const SortCase& c) {
    std::vector<std::unique_ptr<ovDevice>> devices;
    // Three first bytes limit the MAC case to three devices. As signed bytes 0x80 would be
    // negative and go first; unsigned it goes last.
    const BYTE firstBytes[] = {0x80, 0x00, 0x7F};
    for (size_t i = 0; i < c.devices.size(); ++i) {
        // The MAC is the sort key in that case and needs chosen bytes; elsewhere a numbered
        // address, starting at 1, is enough.
        devices.push_back(c.mask == 0x10 ? NewDevice({firstBytes[i], 0xFF, 0, 0, 0, 0})
                                         : NumberedDevice(static_cast<BYTE>(i + 1)));
        c.devices[i](*devices.back());
    }
    return devices;
}

// The indices of the devices in the snapshot's order (a stable sort, as the list's).
std::vector<int> Order(const std::vector<std::unique_ptr<ovDevice>>& devices, DWORD mask, bool ascending) {
    SortSnapshot snapshot(mask, ascending);
    // The index serves as the row's identifier, so Compare can be called with the numbers being
    // sorted.
    for (size_t i = 0; i < devices.size(); ++i) snapshot.Add(static_cast<LPARAM>(i), devices[i].get());
    std::vector<int> order(devices.size());
    std::iota(order.begin(), order.end(), 0);
    // A negative answer means "before". Being stable, the sort leaves rows with equal keys in the
    // order they were added, which the tick column test relies on.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return snapshot.Compare(a, b) < 0; });
    return order;
}

TEST(SortSnapshot, EachColumnInBothDirections) {
    for (const SortCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto devices = Build(c);
        EXPECT_EQ(Order(devices, c.mask, true), c.ascending);
        std::vector<int> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(Order(devices, c.mask, false), descending);
    }
}

TEST(SortSnapshot, TheTickColumnAndUnknownMasksKeepTheOrder) {
    // These devices change places under the Type mask, so an unchanged order shows that the mask
    // in use has no key. 0x2000 lies just above the last column, 0x1000.
    const SortCase& c = Cases()[1];
    const auto devices = Build(c);
    for (DWORD mask : {0x1u, 0x2000u, 0u})
        for (bool ascending : {true, false}) EXPECT_EQ(Order(devices, mask, ascending), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SortSnapshot, ListComparisonShapeAndRowsWithoutKeys) {
    // Row 1 has model "b" and row 2 "a", so ascending order is the opposite of the order added.
    auto a = NumberedDevice(1), b = NumberedDevice(2);
    a->SetModel("b");
    b->SetModel("a");
    SortSnapshot snapshot(0x4, true);
    snapshot.Add(1, a.get());
    snapshot.Add(2, b.get());
    snapshot.Add(3, nullptr);
    // CompareItems has the shape of a list control's sort callback: two row values and a data
    // value, which carries the snapshot's address. The snapshot must therefore live as long as the
    // sort.
    const auto data = reinterpret_cast<LPARAM>(&snapshot);
    EXPECT_GT(SortSnapshot::CompareItems(1, 2, data), 0);
    EXPECT_LT(SortSnapshot::CompareItems(2, 1, data), 0);
    EXPECT_EQ(SortSnapshot::CompareItems(1, 1, data), 0);
    EXPECT_LT(SortSnapshot::CompareItems(3, 2, data), 0) << "no device: the empty key";
    // Missing rows differ from rows without a device: 3 has the empty key and goes first, 99 has
    // no key and goes last, and two missing rows are equal.
    EXPECT_LT(SortSnapshot::CompareItems(1, 99, data), 0) << "a row never added goes last";
    EXPECT_GT(SortSnapshot::CompareItems(99, 3, data), 0);
    EXPECT_EQ(SortSnapshot::CompareItems(98, 99, data), 0);
}

// Irreflexive, asymmetric, transitive, and equality transitive, over every pair and triple.
void ExpectStrictWeakOrder(const SortSnapshot& s, int count) {
    auto less = [&](int a, int b) { return s.Compare(a, b) < 0; };
    // Two rows are the same when neither goes before the other. This relation must be transitive
    // too, or a sort could place equal rows inconsistently.
    auto same = [&](int a, int b) { return !less(a, b) && !less(b, a); };
    for (int a = 0; a < count; ++a) {
        EXPECT_FALSE(less(a, a));
        for (int b = 0; b < count; ++b) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (int c = 0; c < count; ++c) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (same(a, b) && same(b, c)) {
                    EXPECT_TRUE(same(a, c));
                }
            }
        }
    }
}

TEST(SortSnapshot, EveryColumnIsAStrictWeakOrderOverMixedDevices) {
    std::vector<std::unique_ptr<ovDevice>> devices;
    // Devices made for one column mostly have default values in the others. That gives many equal
    // keys, which the check of equality needs. The 45 devices make 91,125 triples for each mask
    // and direction.
    for (const SortCase& c : Cases())
        for (auto& d : Build(c)) devices.push_back(std::move(d));
    // Walks the 13 single bits from the tick column, where all rows are equal, up to 0x1000.
    for (DWORD mask = 1; mask <= 0x1000; mask <<= 1) {
        SCOPED_TRACE(mask);
        // Descending is checked on its own because turning "less" round carelessly would make
        // equal rows go before each other.
        for (bool ascending : {true, false}) {
            SortSnapshot snapshot(mask, ascending);
            for (size_t i = 0; i < devices.size(); ++i) snapshot.Add(static_cast<LPARAM>(i), devices[i].get());
            ExpectStrictWeakOrder(snapshot, static_cast<int>(devices.size()));
        }
    }
}

// Core threads rewrite the texts, addresses and flags while the list sorts: the snapshot reads
// each record once, and std::sort over it always ends sorted by the snapshot's answers.
TEST(SortSnapshot, SortingWhileCoreThreadsRewriteTheRecords) {
    std::vector<std::unique_ptr<ovDevice>> devices;
    for (BYTE i = 0; i < 40; ++i) devices.push_back(NumberedDevice(i));
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            for (unsigned n = 0; !stop; ++n) {
                // 7 and 40 have no common factor, so each writer reaches all the devices within 40
                // steps; w shifts the writers against each other.
                ovDevice& d = *devices[(n * 7 + static_cast<unsigned>(w)) % devices.size()];
                // Length and letter both change with n: for n = 6 and w = 1 the text is "hh".
                // Rewriting with different lengths makes the strings' storage change under the
                // reader.
                const std::string text(1 + n % 5, static_cast<char>('a' + (n + static_cast<unsigned>(w)) % 26));
                d.SetModel(text);
                d.SetSystemName(std::string_view(text));
                d.SetStatus(std::wstring(text.begin(), text.end()));
                d.SetIPv4Address(n);
                d.SetLocatorControl(n & 1);
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        // 13 is odd, so a column changes direction each time it comes round: mask 1 is ascending
        // in round 0 and descending in round 13.
        const DWORD mask = DWORD{1} << (round % 13);
        SortSnapshot snapshot(mask, round % 2 == 0);
        std::vector<LPARAM> rows;
        for (size_t i = 0; i < devices.size(); ++i) {
            // The keys are taken here, while the writers run; the comparisons below then see fixed
            // values. A comparison on the live records could change its answer during std::sort,
            // which is undefined behaviour.
            snapshot.Add(static_cast<LPARAM>(i), devices[i].get());
            rows.push_back(static_cast<LPARAM>(i));
        }
        auto less = [&](LPARAM a, LPARAM b) { return snapshot.Compare(a, b) < 0; };
        std::sort(rows.begin(), rows.end(), less);
        ASSERT_TRUE(std::is_sorted(rows.begin(), rows.end(), less));
    }
    // The writers loop until they see this flag, so it must be set before join or join would never
    // return. The devices are declared before the threads and outlive them.
    stop = true;
    for (auto& t : writers) t.join();
}

} // namespace
