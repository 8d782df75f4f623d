// The main window's device list: cells, images, colours, presses, keys, header drops and the
// saved column order.
#include "core/runtime/ovMessages.h"
#include "mainwnd/DeviceCells.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/MainWndFixture.h"

#include <QAbstractScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace mwtest;

namespace {

// The main window with a record of the notification codes it receives. Each code is stored before
// the window handles it, so it counts even when the handling opens a prompt.
class Notified : public TestDlg {
public:
    using TestDlg::TestDlg;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (auto* hdr = reinterpret_cast<NMHDR*>(lParam)) codes.push_back(hdr->code);
        return TestDlg::OnNotify(wParam, lParam, result);
    }
    // Counts since the window was created, so a test that needs a single step's count compares it
    // with an earlier one.
    int Count(UINT code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
    std::vector<UINT> codes;
};

struct ListFixture : ::testing::Test {
    void SetUp() override {
        guitest::EnsureApp();
        dlg = std::make_unique<Notified>(app, nullptr);
        dlg->Create(1001, nullptr);
        app.SetMainWnd(dlg.get());
        // Creating the window can leave this message in the queue. It is removed so that tests can
        // expect an empty queue.
        dlg->RemovePostedMessages(WM_NO_ADAPTER, WM_NO_ADAPTER);
        // Wide enough for every column.
        dlg->MoveWindow(0, 0, 1900, 900, TRUE);
    }
    void TearDown() override {
        // The application gives up its pointer before the window is destroyed, so it never points
        // to a dead window.
        app.SetMainWnd(nullptr);
        dlg.reset();
    }
    // Adds a device to the application and then its row. Anything a row should show from the start
    // must be set between these steps, so some tests do both themselves.
    ovDevice* Row(const DeviceSpec& spec) {
        ovDevice* d = AddDevice(app, spec);
        EXPECT_EQ(dlg->AddDeviceRow(d), 1);
        return d;
    }
    CMainListCtrl& List() { return dlg->DeviceList(); }
    // Qt delivers a scroll area's mouse events to its viewport, so presses are sent there and not
    // to the list widget.
    QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(List().Widget())->viewport(); }
    // The centre of a cell in viewport coordinates.
    QPoint Cell(int row, DWORD mask) {
        // GetSubItemRect counts y from the top of the list, header included, while the viewport
        // starts below the header; the header height is therefore subtracted. The column is looked
        // up by mask, so the point stays right after columns move.
        CRect rc;
        List().GetSubItemRect(row, List().SubItemOf(mask), LVIR_LABEL, rc);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 - List().GetHeaderHeight());
    }
    // Press and release are separate because the serial number button reacts to both, and the
    // release may come somewhere else.
    void Press(int row, DWORD mask) { QTest::mousePress(Viewport(), Qt::LeftButton, {}, Cell(row, mask)); }
    void Release(QPoint at) { QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, at); }
    // 0 is unticked, 1 ticked and 2 a busy row.
    int Tick(int row) { return List().GetCellImage(row, COL_CHECK); }

    TestApp app;
    std::unique_ptr<Notified> dlg;
};

// ---- images and texts ----

struct TypeCase {
    const char* name;
    DWORD type, apMode;
    bool led, newFw;
    // The image is checked twice because a new row and a later WM_UPDATE_TYPE choose differently
    // when newer firmware is known.
    int atInsert, afterUpdate;
};

class TypeImages : public ListFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeImages, FollowKindLedAndNewerFirmware) {
    const TypeCase& c = GetParam();
    DeviceSpec spec;
    spec.type = c.type;
    spec.apMode = c.apMode;
    ovDevice* d = AddDevice(app, spec);
    // LED and firmware flags are set before the row exists, so the first check sees what insertion
    // alone makes of them.
    d->SetLocatorControl(c.led ? 1 : 0);
    if (c.newFw) d->SetNewFwAvailable();
    ASSERT_EQ(dlg->AddDeviceRow(d), 1);
    EXPECT_EQ(List().GetCellImage(d->GetListRow(), COL_TYPE), c.atInsert);
    dlg->SendMessage(WM_UPDATE_TYPE, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(List().GetCellImage(d->GetListRow(), COL_TYPE), c.afterUpdate);
}

// A lit LED adds 6 to the kind's image and newer firmware adds 12, the latter on update alone:
// mode 3 of type 2 goes from 3 to 15. With both set the LED wins, so type 1 shows 7. Type 9 has
// image 0 and stays there. For type 2 the mode decides, and mode 7 falls back to the image of mode
// 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TypeImages,
    ::testing::Values(TypeCase{"Switch", 1, 0, false, false, 1, 1}, TypeCase{"ApMode1", 2, 1, false, false, 2, 2},
                      TypeCase{"ApMode2", 2, 2, false, false, 4, 4}, TypeCase{"ApMode3", 2, 3, false, false, 3, 3},
                      TypeCase{"ApMode7", 2, 7, false, false, 2, 2}, TypeCase{"Type3", 3, 0, false, false, 4, 4},
                      TypeCase{"Type4", 4, 0, false, false, 5, 5}, TypeCase{"Type5", 5, 0, false, false, 6, 6},
                      TypeCase{"Type9LedNewFw", 9, 0, true, true, 0, 0}, TypeCase{"LedBeatsNewFw", 1, 0, true, true, 7, 7},
                      TypeCase{"NewFwOnUpdateOnly", 2, 3, false, true, 3, 15}),
    [](const auto& i) { return std::string(i.param.name); });

struct DiscoveryCase {
    const char* name;
    bool has45, has46, cloud, controller;
    int image;
};

class DiscoveryImages : public ListFixture, public ::testing::WithParamInterface<DiscoveryCase> {};

// The device starts without TLVs 45 and 46, so each case adds exactly those it names. The cell
// must agree with GetDiscoveryImage, which is called directly for the same device.
TEST_P(DiscoveryImages, FollowTheSwitches) {
    const DiscoveryCase& c = GetParam();
    DeviceSpec spec;
    spec.tlvs = {4, 5};
    if (c.has45) spec.tlvs.push_back(45);
    if (c.has46) spec.tlvs.push_back(46);
    ovDevice* d = AddDevice(app, spec);
    d->SetSkyvane(c.cloud ? 1 : 0);
    d->SetAcDiscovery(c.controller ? 1 : 0);
    ASSERT_EQ(dlg->AddDeviceRow(d), 1);
    EXPECT_EQ(List().GetCellImage(d->GetListRow(), COL_DISCOVERY), c.image);
    EXPECT_EQ(GetDiscoveryImage(d), c.image);
}

// With one of the TLVs, off is 1, cloud on is 2 and controller on is 3. With both, the image is 4,
// plus 1 for cloud and 2 for controller, so both on gives 7. Without either TLV it is 0, whatever
// the switches say.
INSTANTIATE_TEST_SUITE_P(
    Switches, DiscoveryImages,
    ::testing::Values(DiscoveryCase{"None", false, false, false, false, 0}, DiscoveryCase{"CloudOff", true, false, false, false, 1},
                      DiscoveryCase{"ControllerOff", false, true, false, false, 1},
                      DiscoveryCase{"CloudOn", true, false, true, false, 2},
                      DiscoveryCase{"ControllerOnly", false, true, false, true, 3},
                      DiscoveryCase{"BothOff", true, true, false, false, 4}, DiscoveryCase{"CloudOnBoth", true, true, true, false, 5},
                      DiscoveryCase{"ControllerOnBoth", true, true, false, true, 6},
                      DiscoveryCase{"BothOn", true, true, true, true, 7}),
    [](const auto& i) { return std::string(i.param.name); });

struct TextCase {
    const char* name;
    // Runs before the row is added, so the text comes from filling a new row and not from an
    // update message.
    std::function<void(ovDevice*)> set;
    DWORD mask;
    std::wstring expected;
};

class CellTexts : public ListFixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CellTexts, ShowTheDeviceValues) {
    const TextCase& c = GetParam();
    ovDevice* d = AddDevice(app, DeviceSpec{});
    c.set(d);
    ASSERT_EQ(dlg->AddDeviceRow(d), 1);
    EXPECT_EQ(List().GetCellText(d->GetListRow(), c.mask).str(), c.expected);
}

const BYTE kLinkLocal[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const BYTE kGlobal[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};

// The IPv4 value holds its first octet in the lowest byte: 0x0100A8C0 reads C0, A8, 00, 01, which
// is 192.168.0.1. A long status is cut to 258 UTF-16 units plus an ellipsis; an emoji takes two
// units, so 129 of them fit. CR and LF are removed even from the middle of a text.
INSTANTIATE_TEST_SUITE_P(
    Columns, CellTexts,
    ::testing::Values(
        TextCase{"ModelCrLf", [](ovDevice* d) { d->SetModel("OX-2000\r\n"); }, COL_MODEL, L"OX-2000"},
        TextCase{"FirmwareCrLf", [](ovDevice* d) { d->SetFwVersion("V2\r\n.1"); }, COL_FW, L"V2.1"},
        TextCase{"Mac", [](ovDevice*) {}, COL_MAC, L"02-C1-00-00-00-01"},
        TextCase{"Ip", [](ovDevice* d) { d->SetIPv4Address(0x0100A8C0); }, COL_IP, L"192.168.0.1"},
        TextCase{"NoIp", [](ovDevice* d) { d->SetIPv4Address(0xFFFFFFFF); }, COL_IP, L"255.255.255.255"},
        TextCase{"NoIPv6", [](ovDevice*) {}, COL_IPV6, L":: / ::"},
        TextCase{"IPv6", [](ovDevice* d) { d->SetIPv6LinkLocal(kLinkLocal); d->SetIPv6Global(kGlobal); }, COL_IPV6,
                 L"fe80::1 / 2001:db8::5"},
        TextCase{"Names", [](ovDevice*) {}, COL_SYSNAME, L"orvex-1"},
        TextCase{"Hardware", [](ovDevice*) {}, COL_HW, L"1.0"},
        TextCase{"LongStatus", [](ovDevice* d) { d->SetStatus(std::wstring(300, L'x')); }, COL_STATUS,
                 std::wstring(258, L'x') + L"\u2026"},
        TextCase{"LongStatusWide", [](ovDevice* d) { d->SetStatus(std::wstring(200, L'\U0001F600')); }, COL_STATUS,
                 std::wstring(129, L'\U0001F600') + L"\u2026"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(ListFixture, SerialNumberCellShowsButtonTextOrNothing) {
    DeviceSpec without;
    without.tlvs = {4, 5};
    DeviceSpec pending;
    pending.index = 2;
    DeviceSpec received;
    received.index = 3;
    received.serial = "SN-0003";
    ovDevice* a = Row(without);
    ovDevice* b = Row(pending);
    ovDevice* c = Row(received);
    // Image -1 means no button, for a device without the serial number TLV. The other two both
    // have the button image 3 and differ in the text alone.
    EXPECT_EQ(List().GetCellImage(a->GetListRow(), COL_SN), -1);
    EXPECT_EQ(List().GetCellImage(b->GetListRow(), COL_SN), 3);
    EXPECT_EQ(List().GetCellText(b->GetListRow(), COL_SN).str(), L"");
    EXPECT_EQ(List().GetCellImage(c->GetListRow(), COL_SN), 3);
    EXPECT_EQ(List().GetCellText(c->GetListRow(), COL_SN).str(), L"SN-0003");
}

TEST_F(ListFixture, RowsRefuseThePseudoDeviceAndSecondRows) {
    ovDevice* d = Row(DeviceSpec{});
    // A device that already has a row and a null device both return 0, and the count stays at one.
    EXPECT_EQ(dlg->AddDeviceRow(d), 0);
    EXPECT_EQ(dlg->AddDeviceRow(nullptr), 0);
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(ListFixture, CellMessagesIgnoreDevicesWithoutAValidRow) {
    ovDevice* d = AddDevice(app, DeviceSpec{});
    // Each message is sent for a device with no row, for one whose row 7 does not exist in the
    // empty list, and for a null device. None may touch a cell or post a message.
    for (UINT msg : {WM_UPDATE_CHECK, WM_UPDATE_STATUS, WM_UPDATE_SN, WM_UPDATE_TYPE, WM_REDRAW_DEV}) {
        dlg->SendMessage(msg, reinterpret_cast<WPARAM>(d), 0);
        d->SetListRow(7);
        dlg->SendMessage(msg, reinterpret_cast<WPARAM>(d), 0);
        // Back to no row, so that the next message starts from the same state.
        d->SetListRow(-1);
        dlg->SendMessage(msg, 0, 0);
    }
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(dlg->GetPostedCount(), 0u);
}

TEST_F(ListFixture, CheckAndUncheckMessages) {
    ovDevice* d = Row(DeviceSpec{});
    // The row starts as busy to show that the message overwrites image 2 with a tick, whereas a
    // mouse press on a busy row changes nothing. Tick and selection change together.
    List().SetCellImage(0, COL_CHECK, 2);
    dlg->SendMessage(WM_UPDATE_CHECK, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(Tick(0), 1);
    EXPECT_TRUE(List().GetItemState(0, LVIS_SELECTED));
    dlg->SendMessage(WM_UPDATE_UNCHECK, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(Tick(0), 0);
    EXPECT_FALSE(List().GetItemState(0, LVIS_SELECTED));
}

// ---- colours ----

QColor Darkest(const QImage& img, const QRect& area) {
    // Glyph edges blend text and background, so the darkest pixel is the closest to the real text
    // colour. The search starts from white, so an area without text gives back a light colour.
    QColor best(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor c = img.pixelColor(x, y);
            if (c.lightness() < best.lightness()) best = c;
        }
    return best;
}

// One picture covers five rows, each with its own device state. Background and text follow
// separate rules: stripes and selection decide the first, the device's state the second.
TEST_F(ListFixture, RowColoursFollowSelectionGreyBusyAndUnsaved) {
    struct Probe {
        std::function<void(ovDevice*)> set;
        bool select;
        QColor back, text;
    };
    const Probe probes[] = {
        {[](ovDevice*) {}, false, QColor(251, 251, 251), QColor(60, 60, 60)},
        {[](ovDevice*) {}, true, QColor(220, 220, 220), QColor(60, 60, 60)},
        {[](ovDevice* d) { d->ClearLiveness(); }, false, QColor(251, 251, 251), QColor(180, 180, 180)},
        {[](ovDevice* d) { d->SetBusy(); }, false, QColor(237, 237, 237), QColor(180, 180, 180)},
        {[](ovDevice* d) { d->SetSaveMode(SAVEMODE_UNSAVED); }, false, QColor(251, 251, 251), QColor(255, 150, 0)},
    };
    for (size_t i = 0; i < std::size(probes); ++i) {
        DeviceSpec spec;
        spec.index = static_cast<int>(i + 1);
        // Upright strokes give Darkest pixels that are close to the full text colour.
        spec.sysname = "IIIIIIIIII";
        ovDevice* d = AddDevice(app, spec);
        // Probe i becomes row i, and its state is set before the row is added, so the expected
        // colours can be looked up by row number.
        probes[i].set(d);
        ASSERT_EQ(dlg->AddDeviceRow(d), 1);
    }
    // Rows 0, 2, 4 are even; row 1 is selected, row 3 odd.
    const int order[] = {0, 1, 2, 3, 4};
    (void)order;
    List().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    List().SetItemState(3, 0, LVIS_SELECTED);
    // Swap the expectations of rows 2 and 3 for odd/even: row 2 is even, row 3 odd.
    QImage shot = guitest::Shot(List().Widget(), "main_rows");
    const int header = List().GetHeaderHeight();
    for (int row = 0; row < 5; ++row) {
        CRect status, name;
        List().GetSubItemRect(row, List().SubItemOf(COL_STATUS), LVIR_LABEL, status);
        List().GetSubItemRect(row, List().SubItemOf(COL_SYSNAME), LVIR_LABEL, name);
        // Selection goes before the stripes: row 1 is odd but shows 220 and not 237. Even rows are
        // 251.
        const QColor back = row == 1 ? QColor(220, 220, 220) : row % 2 ? QColor(237, 237, 237) : QColor(251, 251, 251);
        EXPECT_EQ(guitest::Pixel(shot, status.left + 20, status.top + 4), back) << "row " << row;
        // The area starts 5 pixels inside the name cell and leaves out 2 pixels at top and bottom,
        // which keeps the cell's edges out of the search.
        QColor text = Darkest(shot, QRect(name.left + 5, name.top + 2, 60, name.Height() - 4));
        // Smoothed strokes may not reach the exact colour, hence the margin of 12. It is still far
        // below the distance between 60 and 180.
        EXPECT_NEAR(text.red(), probes[row].text.red(), 12) << "row " << row;
        EXPECT_NEAR(text.green(), probes[row].text.green(), 12) << "row " << row;
        EXPECT_NEAR(text.blue(), probes[row].text.blue(), 12) << "row " << row;
        (void)header;
    }
}

// ---- presses and keys ----

TEST_F(ListFixture, PressesTickSelectAndSkipBusyRows) {
    for (int i = 1; i <= 3; ++i) {
        DeviceSpec spec;
        spec.index = i;
        Row(spec);
    }
    List().SetCellImage(2, COL_CHECK, 2);
    // A press in the tick column toggles its own row and leaves the others, so rows can be
    // collected one by one.
    Press(0, COL_CHECK);
    Press(1, COL_CHECK);
    EXPECT_EQ(Tick(0), 1);
    EXPECT_EQ(Tick(1), 1);
    Press(0, COL_CHECK);
    EXPECT_EQ(Tick(0), 0);
    EXPECT_EQ(Tick(1), 1);
    // A press in another column picks that row alone: row 0 gets its tick back and row 1 loses its
    // own.
    Press(0, COL_MODEL);
    EXPECT_EQ(Tick(0), 1);
    EXPECT_EQ(Tick(1), 0);
    const int clicks = dlg->Count(NM_CLICK);
    // A press on a busy row is dropped before it becomes a click: no NM_CLICK arrives, image 2
    // stays, and row 0 keeps the selection.
    Press(2, COL_MODEL);
    EXPECT_EQ(dlg->Count(NM_CLICK), clicks);
    EXPECT_EQ(Tick(2), 2);
    EXPECT_TRUE(List().GetItemState(0, LVIS_SELECTED));
    // A press below the rows does nothing.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(300, Viewport()->height() - 5));
    EXPECT_EQ(dlg->Count(NM_CLICK), clicks);
}

TEST_F(ListFixture, SerialNumberButtonSendsOneClickOnReleaseOverIt) {
    DeviceSpec pending;
    DeviceSpec received;
    received.index = 2;
    received.serial = "SN-2";
    DeviceSpec without;
    without.index = 3;
    without.tlvs = {4, 5};
    Row(pending);
    Row(received);
    Row(without);
    // The press only changes the picture, to image 2. The click is sent on release, and only if
    // that is over the same button.
    Press(0, COL_SN);
    EXPECT_EQ(List().GetCellImage(0, COL_SN), 2);
    guitest::Shot(List().Widget(), "main_sn_pressed");
    // The window answers the click with the password prompt for the serial numbers.
    guitest::ModalScript prompt;
    // The prompt is modal and runs inside the release, so the script that closes it must be ready
    // beforehand. Otherwise Release would not return.
    prompt.Then(1005, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
    Release(Cell(0, COL_SN));
    EXPECT_TRUE(prompt.Done());
    EXPECT_EQ(List().GetCellImage(0, COL_SN), 3);
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 1);
    // Releasing over another cell cancels: the button returns to image 3 and no second click is
    // sent.
    Press(0, COL_SN);
    Release(Cell(0, COL_MODEL));
    EXPECT_EQ(List().GetCellImage(0, COL_SN), 3);
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 1);
    // The number is already known here, so the button sends no click.
    Press(1, COL_SN);
    Release(Cell(1, COL_SN));
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 1);
    // This row has no button; its image stays -1 while pressed.
    Press(2, COL_SN);
    EXPECT_EQ(List().GetCellImage(2, COL_SN), -1);
    Release(Cell(2, COL_SN));
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 1);
}

TEST_F(ListFixture, ReleaseOnTheWindowOutsideTheListSendsNoSerialClick) {
    Row(DeviceSpec{});
    Press(0, COL_SN);
    // The list remembers the pressed row until the release. The checks below need it to be cleared
    // even when the release makes no click.
    ASSERT_EQ(List().GetPressedSnRow(), 0);
    // The window's own area, at the height of the row's button but left of the list.
    CRect sn;
    List().GetSubItemRect(0, List().SubItemOf(COL_SN), LVIR_LABEL, sn);
    CPoint atWindow(5, (sn.top + sn.bottom) / 2);
    List().ClientToScreen(&atWindow);
    dlg->ScreenToClient(&atWindow);
    dlg->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(atWindow.x, atWindow.y));
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 0);
    EXPECT_EQ(List().GetCellImage(0, COL_SN), 3);
    EXPECT_EQ(List().GetPressedSnRow(), -1);
    // The same release over the button, forwarded from the window, clicks it.
    Press(0, COL_SN);
    CPoint onButton((sn.left + sn.right) / 2, (sn.top + sn.bottom) / 2);
    // The button's place is known in list coordinates, but WM_LBUTTONUP carries coordinates of the
    // window that gets it. The point is converted through the screen.
    List().ClientToScreen(&onButton);
    dlg->ScreenToClient(&onButton);
    guitest::ModalScript prompt;
    prompt.Then(1005, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
    dlg->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(onButton.x, onButton.y));
    EXPECT_TRUE(prompt.Done());
    EXPECT_EQ(dlg->Count(NM_SNCLICK), 1);
}

TEST_F(ListFixture, CtrlATicksAllButBusyRowsAndShiftDownExtends) {
    for (int i = 1; i <= 4; ++i) {
        DeviceSpec spec;
        spec.index = i;
        Row(spec);
    }
    List().SetCellImage(1, COL_CHECK, 2);
    QWidget* w = List().Widget();
    w->setFocus();
    QTest::keyPress(w, Qt::Key_Control);
    // Ctrl+A ticks rows 0, 2 and 3 and leaves the busy row 1 at image 2.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(w, Qt::Key_Control);
    EXPECT_EQ(Tick(0), 1);
    EXPECT_EQ(Tick(1), 2);
    EXPECT_EQ(Tick(2), 1);
    EXPECT_EQ(Tick(3), 1);
    // The plain press clears the ticks from Ctrl+A and makes row 0 the anchor. Without it, row 3
    // would still be ticked at the end.
    Press(0, COL_MODEL);
    QTest::keyPress(w, Qt::Key_Shift);
    // Two steps down extend from row 0 over the busy row 1 to row 2, and row 3 stays outside.
    QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyRelease(w, Qt::Key_Shift);
    EXPECT_EQ(Tick(0), 1);
    EXPECT_EQ(Tick(2), 1);
    EXPECT_EQ(Tick(3), 0);
}

TEST_F(ListFixture, UntickingARowClearsTheTickHeader) {
    Row(DeviceSpec{});
    List().SetCellImage(0, COL_CHECK, 1);
    // A ticked title stands for every row being ticked, so unticking one row must clear it as
    // well.
    List().SetTickHeaderImage(1);
    List().SetRowCheck(0, FALSE);
    EXPECT_EQ(Tick(0), 0);
    EXPECT_EQ(List().GetTickHeaderImage(), 0);
    // Neither row exists in a list of one; the calls must simply have no effect.
    List().SetRowCheck(5, TRUE);
    List().SetRowCheck(-1, TRUE);
}

TEST_F(ListFixture, TickHeaderClickGoesToSortAndTicksNothing) {
    Row(DeviceSpec{});
    NMLISTVIEW nm;
    // The list gets its own column click notification, as if the tick title had been clicked.
    // Unlike the plain list control, the main list does not tick its rows for this.
    nm.hdr = {&List(), 4027, LVN_COLUMNCLICK};
    nm.iSubItem = List().SubItemOf(COL_CHECK);
    List().SendMessage(WM_NOTIFY, 4027, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(Tick(0), 0);
    EXPECT_EQ(List().GetTickHeaderImage(), 0);
}

// ---- header drops ----

struct DropCase {
    const char* name;
    DWORD dragged;
    int target;
    // 1 refuses the drop and 0 accepts it.
    LRESULT result;
};

class HeaderDrops : public ListFixture, public ::testing::WithParamInterface<DropCase> {};

TEST_P(HeaderDrops, KeepTickAndTypeInFront) {
    const DropCase& c = GetParam();
    ovDevice* d = Row(DeviceSpec{});
    HDITEMW item;
    // The item carries nothing but the order, the position the column was dropped on. The dragged
    // column itself is named by its sub-item in iItem.
    item.mask = HDI_ORDER;
    item.iOrder = c.target;
    NMHEADERW nm;
    nm.iItem = List().SubItemOf(c.dragged);
    nm.pitem = &item;
    // Read before the message, because a refused drop is compared with the old position.
    const int before = List().FindColFrmMask(c.dragged);
    // Sent straight to the list, so its answer can be checked without moving the header widget. An
    // accepted drop must still update the list's own column positions.
    EXPECT_EQ(List().SendMessage(WM_HEADER_END_DRAG, reinterpret_cast<WPARAM>(&nm), 0), c.result);
    EXPECT_EQ(List().FindColFrmMask(c.dragged), c.result ? before : c.target);
    EXPECT_EQ(List().FindMaskFrmCol(0), COL_CHECK);
    EXPECT_EQ(List().FindMaskFrmCol(1), COL_TYPE);
    // Cells are still found by mask.
    d->SetModel("Moved-1");
    // The model cell is written after the move, which shows that the update finds the column by
    // mask and not by its old position.
    dlg->SendMessage(WM_UPDATE_MODEL, reinterpret_cast<WPARAM>(d), 0);
    EXPECT_EQ(List().GetCellText(0, COL_MODEL).str(), L"Moved-1");
    EXPECT_EQ(List().GetCellText(0, COL_MAC).str(), L"02-C1-00-00-00-01");
}

// Positions 0 and 1 are reserved: tick and type may not leave them, and no other column may be
// dropped there. Position 2 is the first free one, as the IPv6 case shows.
INSTANTIATE_TEST_SUITE_P(Drops, HeaderDrops,
                         ::testing::Values(DropCase{"TypeRight", COL_TYPE, 6, 1}, DropCase{"TickRight", COL_CHECK, 4, 1},
                                           DropCase{"ModelToFront", COL_MODEL, 0, 1}, DropCase{"ModelOntoType", COL_MODEL, 1, 1},
                                           DropCase{"ModelFarRight", COL_MODEL, 12, 0}, DropCase{"IPv6Left", COL_IPV6, 2, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- saved orders ----

struct OrderCase {
    const char* name;
    std::wstring saved;
    std::vector<DWORD> expected;
};

// The order used when no saved text applies: thirteen masks, with 0x1000 as the last.
const std::vector<DWORD> kTableOrder = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000};

// Does not use ListFixture, because that opens the window in SetUp and the saved text must be in
// the application before the window is created.
class SavedOrders : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SavedOrders, AreAppliedWhenTheyKeepTickAndTypeFirst) {
    guitest::EnsureApp();
    TestApp app;
    app.columns = GetParam().saved;
    auto dlg = OpenWindow(app);
    std::vector<DWORD> shown;
    // Reads the masks from left to right as shown, so the whole order can be compared at once.
    for (int p = 0; p < dlg->DeviceList().GetColumnCount(); ++p) shown.push_back(dlg->DeviceList().FindMaskFrmCol(p));
    EXPECT_EQ(shown, GetParam().expected);
    // The window is destroyed at the end of the scope, before the application it was opened with,
    // so the pointer is cleared first.
    app.SetMainWnd(nullptr);
}

// The texts are hexadecimal masks. Twelve entries are accepted, and the missing 1000 goes to the
// end. An unreadable or repeated entry is skipped, and the column it leaves out is added last: "1
// 2 4 4 10 ..." ends with 8. If 1 and 2 are not in front, or only three entries are given, the
// whole text is ignored and the table order is used.
INSTANTIATE_TEST_SUITE_P(
    Texts, SavedOrders,
    ::testing::Values(
        OrderCase{"Empty", L"", kTableOrder},
        OrderCase{"TableOrderOfTwelve", L"1 2 4 8 10 20 40 80 100 200 400 800", kTableOrder},
        OrderCase{"Moved", L"1 2 10 4 8 20 40 80 100 200 400 800 1000",
                  {1, 2, 0x10, 4, 8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000}},
        OrderCase{"IPv6Moved", L"1 2 1000 4 8 10 20 40 80 100 200 400 800",
                  {1, 2, 0x1000, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800}},
        OrderCase{"Junk", L"1 2 z 8 10 20 40 80 100 200 400 800 1000",
                  {1, 2, 8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 4}},
        OrderCase{"Repeated", L"1 2 4 4 10 20 40 80 100 200 400 800 1000",
                  {1, 2, 4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 8}},
        OrderCase{"TickNotFirst", L"2 1 4 8 10 20 40 80 100 200 400 800 1000", kTableOrder},
        OrderCase{"TypeNotSecond", L"1 4 2 8 10 20 40 80 100 200 400 800 1000", kTableOrder},
        OrderCase{"WrongLength", L"1 2 4", kTableOrder}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace

namespace {

TEST_F(ListFixture, LegendShowsOnlyOverADiscoveryCellWithADot) {
    DeviceSpec dot;
    DeviceSpec none;
    none.index = 2;
    none.tlvs = {4, 5};
    Row(dot);
    Row(none);
    // Asks the list what its tooltip would ask for a point in the middle of a cell. A result of 1
    // allows the legend and 0 keeps it hidden.
    auto ask = [&](int row, DWORD mask) {
        CRect rc;
        List().GetSubItemRect(row, List().SubItemOf(mask), LVIR_LABEL, rc);
        CPoint pt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        // The query takes screen coordinates, as a tooltip knows the mouse position and not the
        // list's own.
        List().ClientToScreen(&pt);
        NM_TOOLTIP_DISPLAY query;
        query.hdr = {&List().ToolTip(), 0, UDM_TOOLTIP_DISPLAY};
        query.pt = &pt;
        return List().SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&query));
    };
    EXPECT_EQ(ask(0, COL_DISCOVERY), 1);
    EXPECT_EQ(ask(0, COL_MODEL), 0);
    // The second device has neither discovery TLV, so its cell has no dot and nothing to explain.
    EXPECT_EQ(ask(1, COL_DISCOVERY), 0);
    // The legend's captions and its two image lists.
    EXPECT_EQ(List().ToolTip().Captions().size(), 4u);
    EXPECT_EQ(List().ToolTip().Captions()[0], L"SKC/Controller discovery enabled");
    EXPECT_EQ(List().ToolTip().GetInitialDelay(), 200u);
    CRect rc;
    List().GetSubItemRect(0, List().SubItemOf(COL_DISCOVERY), LVIR_LABEL, rc);
    CPoint pt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    List().ClientToScreen(&pt);
    // Shown directly, so the picture does not depend on hovering or on the 200 ms delay.
    List().ToolTip().ShowAt(pt);
    ASSERT_TRUE(List().ToolTip().IsShown());
    guitest::Shot(List().ToolTip().Widget(), "main_legend");
}

} // namespace
