// The device lists of the operation dialogs in a small host dialog: columns, cells, type and
// discovery images, row colours by pixel, and the sort orders of a click on a column title.
#include "dialogs/CDiscoveryCtrl.h"
#include "dialogs/CFwCtrl.h"
#include "dialogs/CPwdCtrl.h"
#include "dialogs/CRootCtrl.h"
#include "dialogs/ovDeviceListDlg.h"
#include "tests/gui/OperationFixture.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <gtest/gtest.h>

namespace {

using optest::DeviceSpec;
using optest::Ip;

// A modeless dialog on the reboot template whose list is the one under test.
template <class List> class ListHost : public ovDeviceListDlg {
public:
    // The base constructor runs before m_list is constructed, so it receives a reference to a list
    // that does not live yet. It may bind that reference but must not call the list.
    explicit ListHost(std::span<const int> widths) : ovDeviceListDlg(1007, nullptr, Background::Framed, false, m_list, widths) {}
    CSize WindowSize() const override { return CSize(680, 497); }
    List m_list;

protected:
    // Goes straight to CDialog's version, past that of ovDeviceListDlg, and then ties item 4056 of
    // the template to m_list.
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        DDX_Control(dx, 4056, m_list);
    }
    void InitImageLists() override {
        ovDeviceListDlg::InitImageLists();
        // For the other list types this branch is discarded at compile time, so they need no
        // InitDiscoveryImages of their own.
        if constexpr (std::is_same_v<List, CDiscoveryCtrl>) m_list.InitDiscoveryImages();
    }
    // Columns have to exist before rows are filled in. The filling happens here, during Create, so
    // devices must have been given to AddDevice by then.
    BOOL OnInitDialog() override {
        InitFrame(7011);
        InitListColumns();
        // The list is 613 pixels wide. The firmware columns add up to 612 and the discovery
        // columns to 572, so both fit, while those of kPwdWidths (711) and kRootWidths (719) run
        // past the right edge.
        m_list.MoveWindow(CRect(25, 89, 638, 400), TRUE);
        RefillDeviceList();
        return TRUE;
    }
};

// Keeps one host dialog open for the length of a scope. The destructor body ends the window while
// host and its list still exist, since members are destroyed only after it. The devices are
// borrowed and not deleted here.
template <class List> struct Hosted {
    Hosted(std::span<const int> widths, const std::vector<ovDevice*>& devices) : host(widths) {
        for (ovDevice* d : devices) host.AddDevice(d);
        EXPECT_TRUE(host.Create(1007));
        host.ShowWindow(SW_SHOW);
    }
    ~Hosted() { host.DestroyWindow(); }
    List& list() { return host.m_list; }
    // Each row carries its device pointer as item data, so reading the rows from top to bottom
    // gives the order that a sort has left.
    std::vector<ovDevice*> Order() {
        std::vector<ovDevice*> out;
        for (int r = 0; r < list().GetItemCount(); ++r) out.push_back(reinterpret_cast<ovDevice*>(list().GetItemData(r)));
        return out;
    }
    // Emits the header's own signal instead of moving a mouse. No pixel has to be hit, so a column
    // beyond the right edge, such as Location in the CRootCtrl list, can be clicked too.
    void ClickTitle(int column) {
        Q_EMIT qobject_cast<QHeaderView*>(list().GetHeaderCtrl()->Widget())->sectionClicked(column);
    }
    QImage Shot(const std::string& name) { return guitest::Shot(list().Widget(), name); }
    ListHost<List> host;
};

constexpr int kFwWidths[] = {55, 107, 135, 96, 105, 114};
constexpr int kDiscoveryWidths[] = {55, 130, 130, 107, 150};
constexpr int kPwdWidths[] = {55, 99, 107, 135, 96, 105, 114};
constexpr int kRootWidths[] = {55, 107, 107, 135, 96, 105, 114};

class OperationLists : public ::testing::Test, protected optest::OperationFixture {};

struct ColumnsCase {
    std::string name;
    std::function<std::vector<std::pair<std::wstring, int>>(const std::vector<ovDevice*>&)> columns;
    std::vector<std::pair<std::wstring, int>> expected;
};

// Besides returning the titles and widths it checks the row height and the missing grid lines, so
// each list type passed through here gets those checks as well. The pixel tests below count on the
// same 34 pixels per row.
template <class List> std::vector<std::pair<std::wstring, int>> TitlesOf(std::span<const int> widths, const std::vector<ovDevice*>& devices) {
    Hosted<List> h(widths, devices);
    std::vector<std::pair<std::wstring, int>> out;
    for (int c = 0; c < h.list().GetColumnCount(); ++c) out.emplace_back(h.list().GetColumnTitle(c), h.list().GetColumnWidth(c));
    EXPECT_EQ(h.list().GetRowHeight(), 34);
    EXPECT_FALSE(h.list().GetExtendedStyle() & LVS_EX_GRIDLINES);
    return out;
}

TEST_F(OperationLists, EachListHasItsColumnsAndWidths) {
    const std::vector<ovDevice*> none;
    EXPECT_EQ(TitlesOf<CFwCtrl>(kFwWidths, none),
              (std::vector<std::pair<std::wstring, int>>{{L"Type", 55}, {L"Firmware Version", 107}, {L"MAC Address", 135},
                                                        {L"IP Address", 96}, {L"System Name", 105}, {L"Location", 114}}));
    EXPECT_EQ(TitlesOf<CDiscoveryCtrl>(kDiscoveryWidths, none),
              (std::vector<std::pair<std::wstring, int>>{{L"Type", 55}, {L"Model", 130}, {L"MAC Address", 130},
                                                        {L"IP Address", 107}, {L"Controller Discovery", 150}}));
    const std::vector<std::pair<std::wstring, int>> pwd{{L"Type", 55}, {L"Model", 99}, {L"Firmware Version", 107}, {L"MAC Address", 135},
                                                        {L"IP Address", 96}, {L"System Name", 105}, {L"Location", 114}};
    EXPECT_EQ(TitlesOf<CPwdCtrl>(kPwdWidths, none), pwd);
    // CRootCtrl differs from CPwdCtrl in one width only: Model is 107 wide instead of 99.
    auto root = pwd;
    root[1].second = 107;
    EXPECT_EQ(TitlesOf<CRootCtrl>(kRootWidths, none), root);
}

TEST_F(OperationLists, AnEmptyDeviceListGivesNoRows) {
    Hosted<CRootCtrl> h(kRootWidths, {});
    EXPECT_EQ(h.list().GetItemCount(), 0);
}

TEST_F(OperationLists, CellsShowTheDeviceTexts) {
    // The number becomes the last byte of the MAC address, here AB. Line ends after the model and
    // the firmware version must vanish from the cells, whereas the one inside the system name must
    // stay.
    ovDevice* d = Add({.n = 0xAB, .model = "AB\r\n", .ip = kIPv4Unknown});
    d->SetFwVersion("V1.2\r\n");
    d->SetSystemName(std::wstring_view(L"Lobby\r\nAP"));
    // 304 characters go in and the cell keeps the first 259, so nothing of the tail is left.
    d->SetLocation(std::wstring(300, L'x') + L"tail");
    Hosted<CRootCtrl> h(kRootWidths, {d});
    ASSERT_EQ(h.list().GetItemCount(), 1);
    EXPECT_EQ(h.list().GetItemData(0), reinterpret_cast<LPARAM>(d));
    EXPECT_EQ(h.list().GetItemText(0, 1).str(), L"AB");
    EXPECT_EQ(h.list().GetItemText(0, 2).str(), L"V1.2");
    EXPECT_EQ(h.list().GetItemText(0, 3).str(), L"00-1A-2B-3C-4D-AB");
    EXPECT_EQ(h.list().GetItemText(0, 4).str(), L"255.255.255.255");
    EXPECT_EQ(h.list().GetItemText(0, 5).str(), L"Lobby\r\nAP") << "system name and location unchanged";
    EXPECT_EQ(h.list().GetItemText(0, 6).str(), std::wstring(259, L'x')) << "a long text is cut to the cell";
}

TEST_F(OperationLists, ALongTextIsCutWithoutSplittingACharacter) {
    ovDevice* d = Add({});
    // The emoji needs two UTF-16 units, the 259th and 260th. A cut after 259 units would leave
    // half of the pair, so the whole character goes, and the y behind it too.
    d->SetLocation(std::wstring(258, L'x') + L"\U0001F600" + L"y");
    Hosted<CRootCtrl> h(kRootWidths, {d});
    EXPECT_EQ(h.list().GetItemText(0, 6).str(), std::wstring(258, L'x'));
}

struct TypeCase {
    DWORD type, apMode;
    bool newFw;
    int image;
};

// A newer firmware adds 6 to the plain image: type 1 goes from 1 to 7, type 5 from 6 to 12. Only
// type 2 is tried with several modes, where 2 gives image 4, 3 gives image 3, and 1 and 7 give
// image 2. The types 0 and 9 get image 0, and for type 0 newer firmware does not change that.
TEST_F(OperationLists, TheTypeImageFollowsTypeModeAndNewerFirmware) {
    const TypeCase cases[] = {{1, 0, false, 1}, {1, 0, true, 7},  {2, 1, false, 2}, {2, 7, false, 2}, {2, 2, false, 4},
                              {2, 3, false, 3}, {2, 3, true, 9},  {3, 0, false, 4}, {4, 0, true, 11}, {5, 0, false, 6},
                              {5, 0, true, 12}, {9, 0, false, 0}, {0, 0, true, 0}};
    std::vector<ovDevice*> devices;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ovDevice* d = Add({.n = static_cast<int>(i), .type = cases[i].type, .apMode = cases[i].apMode});
        if (cases[i].newFw) d->SetNewFwAvailable();
        devices.push_back(d);
    }
    Hosted<CFwCtrl> h(kFwWidths, devices);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(h.list().GetItemImage(static_cast<int>(i), 0), cases[i].image) << i;
    // Image 0, six plain images and their six badge variants make 13. The assertion stops the test
    // before index 7 is read from a list of another size.
    ASSERT_EQ(h.list().GetImageList(LVSIL_SMALL)->GetImageCount(), 13);
    // Index 7 is the badge variant of image 1 (3006).
    CGdiPlusBitmapResource badge;
    ASSERT_TRUE(badge.Load(3006, L"PNG"));
    EXPECT_EQ(h.list().GetImageList(LVSIL_SMALL)->Image(7)->pixel(13, 10), badge.Image().convertToFormat(QImage::Format_ARGB32).pixel(13, 10));
}

struct DiscoveryCase {
    bool cloudTlv, acTlv;
    DWORD cloud, ac;
    int image;
    UINT resource;
    int score;
};

// The score is 100 for each TLV present, plus 10 if the cloud TLV is there and its value is 1,
// plus 20 likewise for ac. A value without its TLV counts for nothing: the first row has both
// values at 1 and still scores 0. The second row has cloud 0 and an ac value with no TLV, which
// gives 100. The resource is 3124 plus the image index.
const DiscoveryCase kDiscoveryCases[] = {
    {false, false, 1, 1, 0, 3124, 0},  {true, false, 0, 1, 1, 3125, 100}, {false, true, 1, 0, 1, 3125, 100},
    {true, false, 1, 0, 2, 3126, 110}, {false, true, 0, 1, 3, 3127, 120}, {true, true, 0, 0, 4, 3128, 200},
    {true, true, 1, 0, 5, 3129, 210},  {true, true, 0, 1, 6, 3130, 220},  {true, true, 1, 1, 7, 3131, 230},
};

// Leaving a TLV out is not the same as having its value at 0: with neither the score is 0, with
// both present and both values 0 it is 200.
std::vector<odp_type_t> Tlvs(bool cloud, bool ac) {
    std::vector<odp_type_t> t;
    if (cloud) t.push_back(45);
    if (ac) t.push_back(46);
    return t;
}

TEST_F(OperationLists, TheDiscoveryColumnShowsTheKeyTablesImage) {
    std::vector<ovDevice*> devices;
    for (size_t i = 0; i < std::size(kDiscoveryCases); ++i) {
        const DiscoveryCase& c = kDiscoveryCases[i];
        devices.push_back(Add({.n = static_cast<int>(i), .ip = Ip(192, 0, 2, static_cast<int>(i + 1)),
                               .tlvs = Tlvs(c.cloudTlv, c.acTlv), .skyvane = c.cloud, .acDiscovery = c.ac}));
    }
    Hosted<CDiscoveryCtrl> h(kDiscoveryWidths, devices);
    QAbstractScrollArea* area = static_cast<QAbstractScrollArea*>(h.list().Widget());
    // Nine rows of 34 pixels, with 40 more for the header, so that every row is inside the grabbed
    // picture. The height given by the dialog, 311, would leave only 5 beyond the rows.
    area->resize(613, 34 * 9 + 40);
    const QImage shot = h.Shot("list_discovery");
    const int header = h.list().GetHeaderHeight();
    const int cellLeft = 55 + 130 + 130 + 107;
    for (size_t i = 0; i < std::size(kDiscoveryCases); ++i) {
        const DiscoveryCase& c = kDiscoveryCases[i];
        EXPECT_EQ(h.list().GetItemImage(static_cast<int>(i), 4), c.image) << i;
        // The image is drawn centred in the 150 x 34 cell at its own width.
        const int width = c.image >= 4 ? 41 : 26;
        const auto [at, colour] = optest::FirstMark(c.resource);
        // The leading 1 is the frame of the list. An image 26 wide starts 62 pixels into the cell
        // and one 41 wide starts at 54, since the division drops the half. The mark's own position
        // inside the image is added last.
        const QPoint probe(1 + cellLeft + (150 - width) / 2 + at.x(), header + 34 * static_cast<int>(i) + 7 + at.y());
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(shot.pixel(probe) & 0xFFFFFF, colour & 0xFFFFFF) << "row " << i << " resource " << c.resource;
    }
}

TEST_F(OperationLists, RowsArePaintedInAlternatingGreysAndSelectedDarker) {
    std::vector<ovDevice*> devices;
    for (int i = 0; i < 3; ++i) devices.push_back(Add({.n = i}));
    Hosted<CRootCtrl> h(kRootWidths, devices);
    // Row 2 would have the light grey of row 0 if it were not selected, so the darker grey found
    // there can only come from the selection.
    h.list().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    const QImage shot = h.Shot("list_rows_reboot");
    const int header = h.list().GetHeaderHeight();
    // A blank spot inside the Model cell, right of its text.
    const int x = 1 + 55 + 95;
    EXPECT_EQ(QColor(shot.pixel(x, header + 2)), QColor(0xFB, 0xFB, 0xFB));
    EXPECT_EQ(QColor(shot.pixel(x, header + 34 + 2)), QColor(0xED, 0xED, 0xED));
    EXPECT_EQ(QColor(shot.pixel(x, header + 68 + 2)), QColor(0xDC, 0xDC, 0xDC));
    // Moving the selection up one row shows both directions: row 1 turns dark and row 2 must
    // return to its light grey.
    h.list().SetItemState(2, 0, LVIS_SELECTED);
    h.list().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const QImage again = h.Shot("list_rows_reboot_selected");
    EXPECT_EQ(QColor(again.pixel(x, header + 34 + 2)), QColor(0xDC, 0xDC, 0xDC));
    EXPECT_EQ(QColor(again.pixel(x, header + 68 + 2)), QColor(0xFB, 0xFB, 0xFB));
    // Text of the Model cell, left-aligned 5 pixels in: dark grey somewhere in its first letters.
    bool dark = false;
    // Searches row 0, which is not selected and has a background of 251 in red. A value below 140
    // therefore belongs to the text. A small area is scanned because the exact shape of the
    // letters depends on the font.
    for (int px = 1 + 55 + 5; px < 1 + 55 + 30 && !dark; ++px)
        for (int py = header + 8; py < header + 26 && !dark; ++py) dark = QColor(again.pixel(px, py)).red() < 140;
    EXPECT_TRUE(dark);
}

TEST_F(OperationLists, IpAddressesSortNumericallyWithTheUnsetAddressLast) {
    ovDevice* unset = Add({.n = 1, .ip = kIPv4Unknown});
    ovDevice* b = Add({.n = 2, .ip = Ip(192, 168, 1, 9)});
    ovDevice* c = Add({.n = 3, .ip = Ip(192, 168, 2, 1)});
    ovDevice* a = Add({.n = 4, .ip = Ip(10, 0, 0, 2)});
    ovDevice* m = Add({.n = 5, .ip = Ip(192, 168, 1, 1)});
    Hosted<CPwdCtrl> h(kPwdWidths, {unset, b, c, a, m});
    h.ClickTitle(4);
    EXPECT_EQ(h.Order(), (std::vector<ovDevice*>{a, m, b, c, unset}));
    EXPECT_EQ(h.list().Header().GetSortRow(), 4);
    EXPECT_TRUE(h.list().Header().IsSortASC());
    h.ClickTitle(4);
    EXPECT_EQ(h.Order(), (std::vector<ovDevice*>{unset, c, b, m, a}));
    HDITEMW item;
    // The mask tells GetItem which fields to fill in. Without HDI_FORMAT the fmt read below would
    // hold no result.
    item.mask = HDI_FORMAT;
    h.list().GetHeaderCtrl()->GetItem(4, &item);
    EXPECT_TRUE(item.fmt & HDF_SORTDOWN);
    h.Shot("list_sorted_ip_descending");
}

struct SortCase {
    std::string name;
    int column;
    std::vector<int> expected;  // device numbers, ascending
};

TEST_F(OperationLists, EveryColumnSortsByItsRule) {
    // n, model, firmware, ip, system name, location
    struct Row {
        int n;
        const char* model;
        const char* fw;
        DWORD ip;
        const wchar_t* name;
        const wchar_t* location;
    };
    // The rows go in as 3, 1, 2, and their values are picked so that letter case, text order and
    // numeric order lead to different results.
    const Row rows[] = {{3, "oap-300", "V2.10", Ip(10, 0, 0, 9), L"beta", L"Hall"},
                        {1, "OS-100", "v1.00", Ip(10, 0, 0, 3), L"Alpha", L"attic"},
                        {2, "OAP-300", "V10.0", Ip(9, 9, 9, 9), L"gamma", L"Basement"}};
    std::vector<ovDevice*> devices;
    for (const Row& r : rows) {
        ovDevice* d = Add({.n = r.n, .model = r.model, .ip = r.ip});
        d->SetFwVersion(r.fw);
        d->SetSystemName(std::wstring_view(r.name));
        d->SetLocation(std::wstring_view(r.location));
        devices.push_back(d);
    }
    const SortCase cases[] = {
        {"Model, equal models keep their order", 1, {3, 2, 1}},
        {"Firmware", 2, {1, 2, 3}},
        {"MAC", 3, {1, 2, 3}},
        {"IP", 4, {2, 1, 3}},
        {"SystemName", 5, {1, 3, 2}},
        {"Location", 6, {1, 2, 3}},
    };
    for (const SortCase& c : cases) {
        // A fresh list for each case starts again from the order of adding, and its first click is
        // an ascending one.
        Hosted<CRootCtrl> h(kRootWidths, devices);
        h.ClickTitle(c.column);
        std::vector<int> order;
        for (ovDevice* d : h.Order()) order.push_back(d->GetMac()[5]);
        EXPECT_EQ(order, c.expected) << c.name;
    }
}

TEST_F(OperationLists, TheTypeTitleMovesTheArrowAndKeepsTheOrder) {
    std::vector<ovDevice*> devices;
    // The numbers run from 5 down to 1 while the types run 1, 2, 3, 1, 2, so an order by type
    // would differ from the order by MAC address that the test expects to survive.
    for (int i = 0; i < 5; ++i) devices.push_back(Add({.n = 5 - i, .type = static_cast<DWORD>(1 + i % 3)}));
    Hosted<CRootCtrl> h(kRootWidths, devices);
    h.ClickTitle(3);
    const std::vector<ovDevice*> byMac = h.Order();
    h.ClickTitle(0);
    EXPECT_EQ(h.list().Header().GetSortRow(), 0);
    HDITEMW item;
    item.mask = HDI_FORMAT;
    h.list().GetHeaderCtrl()->GetItem(0, &item);
    EXPECT_TRUE(item.fmt & HDF_SORTUP);
    // Column 3 had the arrow after the first click. It must lose it, so that a single title is
    // marked at a time.
    h.list().GetHeaderCtrl()->GetItem(3, &item);
    EXPECT_FALSE(item.fmt & (HDF_SORTUP | HDF_SORTDOWN));
    EXPECT_EQ(h.Order(), byMac);
    // A second click on the same title would reverse another column, but here the rows must still
    // stay put.
    h.ClickTitle(0);
    EXPECT_EQ(h.Order(), byMac);
}

TEST_F(OperationLists, ControllerDiscoverySortsByScore) {
    std::vector<ovDevice*> devices;
    // Added best first, so that the ascending sort must reverse them.
    for (size_t i = std::size(kDiscoveryCases); i-- > 0;) {
        // The index is lowered as part of the loop condition, so the body sees 8 down to 0 and the
        // unsigned value is not used after it wraps.
        const DiscoveryCase& c = kDiscoveryCases[i];
        // The score is carried in the device number, divided by ten: 230 becomes 23. Multiplying
        // the last MAC byte by ten below gives it back.
        devices.push_back(Add({.n = c.score / 10, .tlvs = Tlvs(c.cloudTlv, c.acTlv), .skyvane = c.cloud, .acDiscovery = c.ac}));
    }
    Hosted<CDiscoveryCtrl> h(kDiscoveryWidths, devices);
    h.ClickTitle(4);
    std::vector<int> scores;
    for (ovDevice* d : h.Order()) scores.push_back(d->GetMac()[5] * 10);
    // The two "one off" devices (score 100) keep the order they had.
    EXPECT_EQ(scores, (std::vector<int>{0, 100, 100, 110, 120, 200, 210, 220, 230}));
    h.Shot("list_sorted_discovery");
}

// This list has no Model column, so firmware, MAC address and IP address are columns 1, 2 and 3
// and not 2, 3 and 4. The values make the two devices change places at each click, which shows
// that each column uses its own rule.
TEST_F(OperationLists, TheFirmwareListSortsItsOwnColumns) {
    ovDevice* a = Add({.n = 1, .ip = Ip(10, 0, 0, 5)});
    ovDevice* b = Add({.n = 2, .ip = Ip(10, 0, 0, 4)});
    a->SetFwVersion("V2");
    b->SetFwVersion("v1");
    Hosted<CFwCtrl> h(kFwWidths, {a, b});
    h.ClickTitle(1);
    EXPECT_EQ(h.Order(), (std::vector<ovDevice*>{b, a}));
    h.ClickTitle(2);
    EXPECT_EQ(h.Order(), (std::vector<ovDevice*>{a, b}));
    h.ClickTitle(3);
    EXPECT_EQ(h.Order(), (std::vector<ovDevice*>{b, a}));
    h.Shot("list_firmware");
}

} // namespace
