// Sorting and the quick search in the main window: the header click and Sort with each column's
// key, both directions, dragged columns, the renumbered rows and the tick column; the search
// table with its ticks, grey rows and list rows; and both while core threads rewrite the records
// and a discovery appends to the list.
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LoggedWindow.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mwtest;

namespace {

struct SortSearch : LoggedWindow {
    void SetUp() override {
        LoggedWindow::SetUp();
        dlg->MoveWindow(0, 0, 1900, 900, TRUE);
    }
    CMainListCtrl& List() { return dlg->DeviceList(); }
    // A device of the factory with a row, set up by the caller first.
    ovDevice* Row(DeviceSpec spec, const std::function<void(ovDevice&)>& setup = {}) {
        ovDevice* d = AddDevice(app, spec);
        if (setup) setup(*d);
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    // The rows' devices, top down.
    std::vector<ovDevice*> Rows() { return List().GetRowDevices(); }
    // Every row's device knows its row.
    void ExpectNumbered() {
        const std::vector<ovDevice*> rows = Rows();
        for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r]->GetListRow(), static_cast<int>(r));
    }
    // A click on the title of the column of that mask, as the user makes it.
    void ClickTitle(DWORD mask) {
        auto* header = List().Widget()->findChild<QHeaderView*>();
        ASSERT_NE(header, nullptr);
        const int logical = List().SubItemOf(mask);
        const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    int SortArrow(DWORD mask) {
        HDITEMW item;
        item.mask = HDI_FORMAT;
        List().Header().GetItem(List().SubItemOf(mask), &item);
        return item.fmt & HDF_SORTUP ? 1 : item.fmt & HDF_SORTDOWN ? -1 : 0;
    }
};

DeviceSpec Indexed(int index) {
    DeviceSpec spec;
    spec.index = index;
    return spec;
}

DeviceSpec Named(int index, DWORD type, DWORD apMode, std::string model, std::string sysname, std::string location) {
    DeviceSpec spec = Indexed(index);
    spec.type = type;
    spec.apMode = apMode;
    spec.model = std::move(model);
    spec.sysname = std::move(sysname);
    spec.location = std::move(location);
    return spec;
}

std::function<void(ovDevice&)> IPv4(BYTE a, BYTE b, BYTE c, BYTE d) {
    return [=](ovDevice& dev) {
        const BYTE address[4] = {a, b, c, d};
        dev.SetIPv4Address(address);
    };
}

struct SortCase {
    const char* name;
    DWORD mask;
    std::vector<std::function<void(ovDevice&)>> devices;  // device i, discovered in this order
    std::vector<int> ascending;
};

class ColumnSort : public SortSearch, public ::testing::WithParamInterface<SortCase> {};

// A title click sorts ascending, the next one descending: the reverse; every device learns its
// new row and the header shows the arrow on that column only.
TEST_P(ColumnSort, TitleClicksSortBothWays) {
    const SortCase& c = GetParam();
    std::vector<ovDevice*> devices;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        DeviceSpec spec;
        spec.index = static_cast<int>(i + 1);
        spec.tlvs = {4, 5, 7, 22, 24};
        spec.ip = 0xFFFFFFFF;
        devices.push_back(Row(spec, c.devices[i]));
    }
    std::vector<ovDevice*> ascending, descending;
    for (int i : c.ascending) ascending.push_back(devices[static_cast<size_t>(i)]);
    descending.assign(ascending.rbegin(), ascending.rend());

    ClickTitle(c.mask);
    EXPECT_EQ(Rows(), ascending);
    ExpectNumbered();
    EXPECT_EQ(SortArrow(c.mask), 1);
    EXPECT_EQ(List().Header().GetSortRow(), List().SubItemOf(c.mask));
    ClickTitle(c.mask);
    EXPECT_EQ(Rows(), descending);
    ExpectNumbered();
    EXPECT_EQ(SortArrow(c.mask), -1);
    guitest::Shot(dlg->Widget(), std::string("main_sorted_descending_") + c.name);
    for (DWORD other = 0x2; other <= 0x1000; other <<= 1) {
        if (other != c.mask) {
            EXPECT_EQ(SortArrow(other), 0) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ColumnSort,
    ::testing::Values(
        SortCase{"IPv4", COL_IP, {IPv4(192, 168, 1, 1), [](ovDevice&) {}, IPv4(10, 0, 0, 1)}, {2, 0, 1}},
        SortCase{"Type",
                 COL_TYPE,
                 {[](ovDevice& d) { d.SetDeviceType(2), d.SetApMode(3); },
                  [](ovDevice& d) { d.SetDeviceType(2), d.SetApMode(1), d.SetLocatorControl(1); },
                  [](ovDevice& d) { d.SetDeviceType(2), d.SetApMode(2); },
                  [](ovDevice& d) { d.SetDeviceType(1), d.SetApMode(0); },
                  [](ovDevice& d) { d.SetDeviceType(2), d.SetApMode(1); }},
                 {3, 4, 1, 2, 0}},
        SortCase{"SerialNumber",
                 COL_SN,
                 {[](ovDevice& d) { d.AddSupportedType(41); }, [](ovDevice&) {},
                  [](ovDevice& d) { d.AddSupportedType(41), d.SetSerialNumber("b-7"), d.SetReceived(RECEIVED_SN); },
                  [](ovDevice& d) { d.AddSupportedType(41), d.SetSerialNumber("A-9"), d.SetReceived(RECEIVED_SN); }},
                 {1, 0, 3, 2}},
        SortCase{"ModelIgnoresCase",
                 COL_MODEL,
                 {[](ovDevice& d) { d.SetModel("oap-200"); }, [](ovDevice& d) { d.SetModel("OAP-100"); },
                  [](ovDevice& d) { d.SetModel("Osw-24"); }},
                 {1, 0, 2}},
        SortCase{"IPv6BytesUnsigned",
                 COL_IPV6,
                 {[](ovDevice& d) {
                      const BYTE a[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
                      d.SetIPv6LinkLocal(a);
                  },
                  [](ovDevice& d) {
                      const BYTE a[16] = {0x20, 0x01, 0x0d, 0xb8};
                      d.SetIPv6LinkLocal(a);
                  },
                  [](ovDevice&) {}},
                 {2, 1, 0}}),
    [](const auto& i) { return std::string(i.param.name); });

// MAC bytes compare unsigned, first byte first: 00-... before 7F-... before 80-....
TEST_F(SortSearch, MacBytesSortUnsigned) {
    std::vector<ovDevice*> devices;
    for (BYTE first : {0x80, 0x00, 0x7F}) {
        const BYTE mac[6] = {first, 0xFF, 0, 0, 0, 1};
        auto* d = new ovDevice(mac, mac);
        app.factory->AddDevice(d);
        ASSERT_EQ(dlg->AddDeviceRow(d), 1);
        devices.push_back(d);
    }
    List().Sort(List().SubItemOf(COL_MAC), TRUE);
    EXPECT_EQ(Rows(), (std::vector<ovDevice*>{devices[1], devices[2], devices[0]}));
    ExpectNumbered();
}

// After a column is dragged to another place, its title still sorts by its own key.
TEST_F(SortSearch, DraggedColumnsSortByTheirOwnMask) {
    ovDevice* b = Row(Indexed(1), [](ovDevice& d) { d.SetModel("B"), d.SetSystemName(std::string_view("x")); });
    ovDevice* a = Row(Indexed(2), [](ovDevice& d) { d.SetModel("A"), d.SetSystemName(std::string_view("z")); });
    ovDevice* c = Row(Indexed(3), [](ovDevice& d) { d.SetModel("C"), d.SetSystemName(std::string_view("y")); });
    // Model from position 2 to the far right, System Name to position 2.
    List().ShiftLCol(List().FindColFrmMask(COL_MODEL), List().GetColumnCount() - 1);
    List().ShiftRCol(2, List().FindColFrmMask(COL_SYSNAME));
    ASSERT_EQ(List().FindMaskFrmCol(2), COL_SYSNAME);
    ASSERT_EQ(List().FindMaskFrmCol(List().GetColumnCount() - 1), COL_MODEL);
    ClickTitle(COL_MODEL);
    EXPECT_EQ(Rows(), (std::vector<ovDevice*>{a, b, c}));
    ClickTitle(COL_SYSNAME);
    EXPECT_EQ(Rows(), (std::vector<ovDevice*>{b, c, a}));
    ExpectNumbered();
}

// The tick column orders nothing: a click on its title keeps the rows, their order and the
// arrow of the column they are sorted by, and ticks nothing.
TEST_F(SortSearch, TheTickColumnKeepsTheOrder) {
    std::vector<ovDevice*> devices;
    for (int i = 1; i <= 5; ++i)
        devices.push_back(Row(Indexed(i), [i](ovDevice& d) { d.SetModel(std::string(1, static_cast<char>('f' - i))); }));
    ClickTitle(COL_CHECK);
    EXPECT_EQ(Rows(), devices);
    EXPECT_EQ(List().Header().GetSortRow(), -1);
    List().Sort(List().SubItemOf(COL_MODEL), TRUE);
    const std::vector<ovDevice*> byModel = Rows();
    for (int click = 0; click < 2; ++click) {
        ClickTitle(COL_CHECK);
        EXPECT_EQ(Rows(), byModel);
        EXPECT_EQ(SortArrow(COL_MODEL), 1);
        EXPECT_EQ(SortArrow(COL_CHECK), 0);
    }
    ExpectNumbered();
    guitest::Shot(dlg->Widget(), "main_sorted_by_model_tick_title_clicked");
    for (int row = 0; row < 5; ++row) EXPECT_EQ(List().GetCellImage(row, COL_CHECK), 0);
    EXPECT_EQ(List().GetTickHeaderImage(), 0);
}

TEST_F(SortSearch, SortOutsideTheColumnsOrUnsortableChangesNothing) {
    ovDevice* b = Row(Indexed(1), [](ovDevice& d) { d.SetModel("B"); });
    ovDevice* a = Row(Indexed(2), [](ovDevice& d) { d.SetModel("A"); });
    for (int subItem : {-1, List().GetColumnCount(), 99}) {
        List().Sort(subItem, TRUE);
        EXPECT_EQ(Rows(), (std::vector<ovDevice*>{b, a}));
        EXPECT_EQ(List().Header().GetSortRow(), -1);
    }
    List().SetSortable(FALSE);
    List().Sort(List().SubItemOf(COL_MODEL), TRUE);
    EXPECT_EQ(Rows(), (std::vector<ovDevice*>{b, a}));
    EXPECT_EQ(SortArrow(COL_MODEL), 0);
}

// ---- the quick search ----

struct SearchFixture : SortSearch {
    void SetUp() override {
        SortSearch::SetUp();
        // Discovery order: beta, Main-Gateway (model "alpha"), a grey one, gamma.
        beta = Row(Named(1, 1, 0, "beta", "core-sw", "rack 2"));
        DeviceSpec gw = Named(2, 2, 1, "alpha", "Main-Gateway", "lab");
        gw.mac = std::array<BYTE, 6>{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        gateway = Row(gw);
        grey = Row(Named(3, 1, 0, "delta", "grey-one", "cellar"), [](ovDevice& d) { d.ClearLiveness(); });
        gamma = Row(Named(4, 2, 3, "Gamma", "edge", "roof"));
        ASSERT_TRUE(grey->IsGrayedOut());
    }
    // The search as the Search button runs it, with that text in the field.
    void Search(const std::wstring& text) {
        CWnd* edit = dlg->GetDlgItem(4026);
        edit->SetWindowText(text);
        QTest::mouseClick(dlg->GetDlgItem(4029)->Widget(), Qt::LeftButton);
    }

    ovDevice *beta = nullptr, *gateway = nullptr, *grey = nullptr, *gamma = nullptr;
};

TEST_F(SearchFixture, WhatTheTextsList) {
    const std::pair<const wchar_t*, std::vector<ovDevice*>> cases[] = {
        {L"00-1a", {gateway}},
        {L"gate", {gateway}},
        {L"GATE ", {gateway}},
        {L"   ", {gateway, beta, grey, gamma}},  // every device, by Model
        {L"", {beta, gateway, grey, gamma}},     // every device, in discovery order
        {L"r", {beta, grey, gamma}},             // by Model: beta, delta, Gamma
        {L"no such device", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        List().SetCellImage(0, COL_CHECK, 1);
        List().SetTickHeaderImage(1);
        Search(text);
        EXPECT_EQ(Rows(), expected);
        ExpectNumbered();
        for (ovDevice* d : {beta, gateway, grey, gamma}) {
            if (std::find(expected.begin(), expected.end(), d) == expected.end()) {
                EXPECT_EQ(d->GetListRow(), -1);
            }
        }
        // The rows are new: nothing ticked, the grey device not selectable.
        for (int row = 0; row < List().GetItemCount(); ++row)
            EXPECT_EQ(List().GetCellImage(row, COL_CHECK), Rows()[static_cast<size_t>(row)] == grey ? 2 : 0);
        EXPECT_EQ(List().GetTickHeaderImage(), 0);
        EXPECT_EQ(List().GetSelectedCount(), 0u);
    }
}

TEST_F(SearchFixture, TheSearchButtonEnablesTheActions) {
    for (UINT id = 4001; id <= 4010; ++id) dlg->GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
    Search(L"no such device");
    for (UINT id = 4001; id <= 4010; ++id) EXPECT_TRUE(dlg->GetDlgItem(static_cast<int>(id))->IsWindowEnabled()) << id;
}

TEST_F(SearchFixture, WithoutDevicesOrCoreNothingChanges) {
    const std::vector<ovDevice*> before = Rows();
    app.factory.reset();
    Search(L"gate");
    EXPECT_EQ(Rows(), before);
    app.factory = std::make_unique<ovCoreFactory>(1);
    Search(L"gate");
    EXPECT_EQ(Rows(), before) << "an empty device list leaves the rows";
    EXPECT_EQ(dlg->AddAllDevices(), 1);
    app.factory.reset();
    EXPECT_EQ(dlg->AddAllDevices(), 0);
    EXPECT_EQ(dlg->AddDevices({}), 0);
}

// The core's threads rewrite the texts, addresses and flags of every record and a discovery
// appends new ones while the window sorts by every column and searches: the sanitizers see
// no race and no bad access, and every row's device keeps knowing its row.
TEST_F(SortSearch, SortAndSearchWhileTheCoreRewritesAndAppends) {
    for (int i = 1; i <= 30; ++i) Row(Indexed(i));
    std::atomic<bool> stop{false};
    std::vector<ovDevice*> records;
    for (int i = 0; i < app.factory->GetDeviceList().GetCount(); ++i) records.push_back(app.factory->GetDeviceList().GetAt(i));
    std::thread writer([&] {
        for (unsigned n = 0; !stop; ++n) {
            ovDevice& d = *records[n % records.size()];
            const std::string text(1 + n % 7, static_cast<char>('a' + n % 26));
            d.SetModel(text);
            d.SetFwVersion(text);
            d.SetSystemName(std::string_view(text));
            d.SetLocation(std::string_view(text));
            d.SetHwVersion(text);
            d.SetStatus(std::wstring(text.begin(), text.end()));
            d.SetIPv4Address(n);
            d.SetLocatorControl(n & 1);
            d.SetSkyvane(n & 2 ? 1 : 0);
        }
    });
    std::thread discovery([&] {
        for (int i = 31; i <= 130 && !stop; ++i) {
            const BYTE mac[6] = {0x02, 0xc2, 0, 0, 0, static_cast<BYTE>(i)};
            auto* d = new ovDevice(mac, mac);
            d->SetModel("new");
            if (!app.factory->AddDevice(d)) delete d;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 60; ++round) {
        const DWORD mask = DWORD{1} << (round % 13);
        List().Sort(List().SubItemOf(mask), round % 2 == 0);
        ExpectNumbered();
        if (round % 10 == 9) {
            dlg->SendMessage(WM_SEARCH, 0, reinterpret_cast<LPARAM>(round % 20 == 9 ? L"a" : L""));
            ExpectNumbered();
        }
    }
    stop = true;
    writer.join();
    discovery.join();
}

} // namespace
