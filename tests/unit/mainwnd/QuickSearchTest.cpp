// The quick search: which devices a text lists, in the core's order, also while discovery
// appends to the device list and core threads rewrite the records.
#include "mainwnd/QuickSearch.h"

#include "TestDevices.h"
#include "core/runtime/ovDeviceList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace listtest;

class QuickSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto gateway = NewDevice({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
        gateway->SetModel("OAP-100\r\n");
        gateway->SetFwVersion("V4.5.1");
        gateway->SetSystemName(std::wstring_view(L"Main-Gateway"));
        gateway->SetLocation("Lab");
        SetIPv4(*gateway, {10, 0, 0, 1});
        auto sw = NumberedDevice(2);
        sw->SetModel("OSW\r\n24");
        sw->SetSystemName(std::wstring_view(L"Core"));
        sw->SetHwVersion("2.0");
        sw->SetSerialNumber("SN-ABC");
        auto plain = NumberedDevice(3);
        plain->SetLocation(std::wstring_view(L"\u00C9tage 3"));
        m_devices.push_back(std::move(gateway));
        m_devices.push_back(std::move(sw));
        m_devices.push_back(std::move(plain));
        for (auto& d : m_devices) m_list.Append(d.get());
    }

    // The indices of the devices that the text lists.
    std::vector<size_t> Found(std::wstring_view text) {
        std::vector<size_t> found;
        for (ovDevice* d : FindDevices(m_list, SearchPattern(text)))
            for (size_t i = 0; i < m_devices.size(); ++i)
                if (m_devices[i].get() == d) found.push_back(i);
        return found;
    }

    std::vector<std::unique_ptr<ovDevice>> m_devices;
    ovDeviceList m_list;
};

TEST_F(QuickSearchTest, WhatATextLists) {
    struct Case {
        const wchar_t* text;
        std::vector<size_t> found;
    };
    const Case cases[] = {
        {L"00-1a", {0}},
        {L"001a", {}},              // the address only in its dashed form
        {L"gate", {0}},             // System Name, ignoring case
        {L"  GATE\t\r\n", {0}},     // white space trimmed
        {L"   ", {0, 1, 2}},        // trims to nothing: everything
        {L"", {0, 1, 2}},
        {L"oap-100", {0}},          // model without its line break
        {L"osw24", {1}},            // a two-line model joins
        {L"v4.5", {0}},             // firmware
        {L"10.0.0.1", {0}},         // IPv4
        {L"255.255", {1, 2}},       // no address yet: 255.255.255.255
        {L"lab", {0}},              // Location
        {L"2.0", {1}},              // Hardware Version
        {L"sn-abc", {1}},           // serial number
        {L"\u00E9tage", {2}},       // a Latin-1 capital folds
        {L"02-00-00-00-00", {1, 2}},
        {L"no such", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(Found(c.text), c.found);
    }
}

TEST_F(QuickSearchTest, PatternTrimsAndFolds) {
    EXPECT_EQ(SearchPattern(L"  Main GATE \t"), L"main gate");
    EXPECT_EQ(SearchPattern(L" \r\n "), L"");
    EXPECT_TRUE(MatchesSearch(*m_devices[0], L""));
}

// A device heard for the first time is matched on six texts: not its hardware version or
// serial number.
TEST_F(QuickSearchTest, NewDeviceFilterLeavesOutHardwareAndSerial) {
    const ovDevice& sw = *m_devices[1];
    for (const wchar_t* text : {L"core", L"osw24", L"02-00-00-00-00-02", L"255.255"})
        EXPECT_TRUE(MatchesSearch(sw, SearchPattern(text), SearchTexts::NewDevice)) << text;
    for (const wchar_t* text : {L"2.0", L"sn-abc"}) {
        EXPECT_FALSE(MatchesSearch(sw, SearchPattern(text), SearchTexts::NewDevice)) << text;
        EXPECT_TRUE(MatchesSearch(sw, SearchPattern(text), SearchTexts::All)) << text;
    }
}

// Discovery appends while the search walks the list and core threads rewrite the texts: each
// walk reads the records once and sees a prefix of the list in the core's order.
TEST(QuickSearch, WalkWhileDiscoveryAppendsAndTextsChange) {
    std::vector<std::unique_ptr<ovDevice>> devices;
    for (BYTE i = 0; i < 200; ++i) devices.push_back(NumberedDevice(i));
    ovDeviceList list;
    std::atomic<bool> stop{false};
    std::thread discovery([&] {
        for (auto& d : devices) list.Append(d.get());
    });
    std::thread writer([&] {
        for (unsigned n = 0; !stop; ++n) {
            ovDevice& d = *devices[n % devices.size()];
            d.SetModel(n % 2 ? "Gate-A" : "Switch");
            d.SetSystemName(std::wstring_view(n % 3 ? L"x" : L"gate"));
        }
    });
    for (int round = 0; round < 300; ++round) {
        const auto found = FindDevices(list, SearchPattern(L"02-00"));
        ASSERT_LE(found.size(), devices.size());
        for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i], devices[i].get());
        (void)FindDevices(list, SearchPattern(L"gate"));
    }
    discovery.join();
    EXPECT_EQ(FindDevices(list, L"").size(), devices.size());
    stop = true;
    writer.join();
}

} // namespace
