/*
 * Checks which catalogue entry a device is matched to, how that entry is remembered on the device,
 * and when the new-firmware flag is set. Catalogue() builds a small record; each test gives an
 * ovDevice a model and firmware text, calls MatchDevice and reads back the stored position and the
 * flag. Positions are compared as raw pointers into the record's own models, so the record has to
 * stay alive and unchanged while a device is checked.
 */
#include "app/OVDEVICES.h"
#include "core/device/ovDevice.h"

#include <gtest/gtest.h>

namespace {

OVDEVICES Catalogue() {
    OVDEVICES record;
    // The last two names both match AB12C but carry different images, 4.80 build 5 and 9.99 build
    // 9, so a test can tell which duplicate was used.
    for (auto [name, version] : {std::pair{L"XY-9", L"V9.00(XY.1)"}, std::pair{L"AB12C", L"V4.80(ABCD.5)"},
                                 std::pair{L"ab 12c", L"V9.99(ABCD.9)"}}) {
        auto m = std::make_unique<OVMODEL>();
        m->SetName(name);
        auto v = std::make_unique<__FWVERSION__>();
        v->ParseVersion(version);
        v->SetHwMajorVersion(L"1");
        m->m_Images.push_back(std::move(v));
        record.m_Models.push_back(std::move(m));
    }
    return record;
}

struct DeviceCase {
    const char* what;
    const char* model;
    const char* fw;
    int modelIndex;  // cached afterwards, -1 none
    bool flag;
};

TEST(MatchDevice, FindsCachesAndFlags) {
    const OVDEVICES record = Catalogue();
    auto modelAt = [&](int i) -> const void* {
        return i < 0 ? nullptr : std::next(record.m_Models.begin(), i)->get();
    };
    const DeviceCase cases[] = {
        {"cleaned model, newer build", "AB-12 C\r\n", "V4.80(ABCD.4)", 1, true},
        {"same version", "ab12c", "V4.80(ABCD.5)", 1, false},
        {"other model", "XY9", "V8.00(XY.1)", 0, true},
        {"no match", "AB12D", "V1.00(ABCD.1)", -1, false},
    };
    const BYTE mac[6] = {0, 1, 2, 3, 4, 5};
    for (const auto& c : cases) {
        // A fresh device for each row, since a position cached by an earlier row would be tried
        // first.
        ovDevice dev(mac, mac);
        dev.SetModel(c.model);
        dev.SetFwVersion(c.fw);
        record.MatchDevice(&dev);
        EXPECT_EQ(dev.GetFwModelPos(), modelAt(c.modelIndex)) << c.what;
        EXPECT_EQ(dev.IsNewFwAvailable() != 0, c.flag) << c.what;
    }
}

TEST(MatchDevice, CachedModelFirstAndFlagKeptWithoutMatch) {
    const OVDEVICES record = Catalogue();
    const OVMODEL* third = std::next(record.m_Models.begin(), 2)->get();
    const BYTE mac[6] = {0, 1, 2, 3, 4, 5};
    ovDevice dev(mac, mac);
    dev.SetModel("AB12C");
    dev.SetFwVersion("V4.80(ABCD.5)");
    dev.SetFwModelPos(third);  // the duplicate with a newer image
    record.MatchDevice(&dev);
    EXPECT_EQ(dev.GetFwModelPos(), third) << "a matching cached model is used";
    EXPECT_TRUE(dev.IsNewFwAvailable());
    dev.SetModel("ZZ1");
    record.MatchDevice(&dev);
    EXPECT_EQ(dev.GetFwModelPos(), third);
    EXPECT_TRUE(dev.IsNewFwAvailable()) << "a device that stops matching keeps its flag";
    dev.SetModel("XY9");
    record.MatchDevice(&dev);
    EXPECT_EQ(dev.GetFwModelPos(), record.m_Models.begin()->get()) << "a stale cache gives way to the walk";
}

}  // namespace
