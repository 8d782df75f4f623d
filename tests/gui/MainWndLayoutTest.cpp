// The main window's layout and skin: the first sizing, the minimum from every edge and corner
// and for a smaller WM_SIZE, the places of the controls and of the list (also at 144 DPI),
// minimising and maximising, the background's pixels against the skin images, the buttons'
// skins and tool tips, the address columns in the list font, and screenshots at two sizes.
#include "app/UiLogFont.h"
#include "mainwnd/DeviceCells.h"
#include "mainwnd/MainLayout.h"
#include "platform/widgetkit/CGdiPlusBitmapResource.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LoggedWindow.h"

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

using namespace mwtest;

void PrintTo(const CRect& r, std::ostream* os) { *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")"; }

namespace {

struct Layout : LoggedWindow {
    // A control's rectangle in the window's client coordinates.
    CRect Place(UINT id) {
        CRect rc;
        CWnd* ctl = dlg->GetDlgItem(static_cast<int>(id));
        if (!ctl) return rc;
        ctl->GetWindowRect(&rc);
        dlg->ScreenToClient(&rc);
        return rc;
    }
    CRect Client() {
        CRect rc;
        dlg->GetClientRect(&rc);
        return rc;
    }
    CSize Frame() {
        CRect outer;
        dlg->GetWindowRect(&outer);
        return CSize(outer.Width() - Client().Width(), outer.Height() - Client().Height());
    }
    // Resizes the client area as the user would (the widget itself).
    void ResizeClient(int w, int h) {
        dlg->Widget()->resize(w, h);
        QTRY_COMPARE(dlg->Widget()->size(), QSize(std::max(w, 1088), std::max(h, 695)));
    }
    void ExpectLaidOutFor(const CRect& client) {
        EXPECT_EQ(dlg->LaidOutClient(), client);
        for (size_t i = 0; i < std::size(mainlayout::kToolRow); ++i)
            EXPECT_EQ(Place(mainlayout::kToolRow[i]), mainlayout::ToolButtonRect(i)) << mainlayout::kToolRow[i];
        EXPECT_EQ(Place(4028), mainlayout::AboutRect(client));
        EXPECT_EQ(Place(4107), mainlayout::ExportRect(client));
        EXPECT_EQ(Place(4029), mainlayout::SearchButtonRect(client, 1));
        EXPECT_EQ(Place(4026), mainlayout::SearchEditRect(client, 1));
        EXPECT_EQ(Place(4025), mainlayout::StatusLineRect(client));
        EXPECT_EQ(Place(4027), mainlayout::ListRect(client, app.dpi));
    }

};

TEST_F(Layout, TheFirstSizingMakesTheMinimumClientArea) {
    EXPECT_EQ(Client(), CRect(0, 0, 1088, 695));
    ExpectLaidOutFor(CRect(0, 0, 1088, 695));
    EXPECT_EQ(Place(4027), CRect(168, 139, 1072, 662));
    EXPECT_EQ(Place(4001), CRect(158, 69, 229, 129));
    EXPECT_EQ(Place(4013), CRect(1010, 69, 1081, 129));
}

TEST_F(Layout, EveryExtraPixelGoesToTheList) {
    ResizeClient(1288, 795);
    ExpectLaidOutFor(CRect(0, 0, 1288, 795));
    EXPECT_EQ(Place(4027), CRect(168, 139, 1272, 762));
}

TEST_F(Layout, At144DotsPerInchTheListEndsHigher) {
    app.dpi = 144;
    ResizeClient(1100, 700);
    EXPECT_EQ(Place(4027), CRect(168, 139, 1084, 655));
    ResizeClient(1088, 695);
    EXPECT_EQ(Place(4027), CRect(168, 139, 1072, 650));
}

// A resize below the minimum stops at it; a smaller WM_SIZE still lays out for the minimum.
TEST_F(Layout, NothingSmallerThanTheMinimum) {
    ResizeClient(1300, 800);
    ResizeClient(700, 500);
    EXPECT_EQ(Client(), CRect(0, 0, 1088, 695));
    ExpectLaidOutFor(CRect(0, 0, 1088, 695));
    dlg->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600));
    ExpectLaidOutFor(CRect(0, 0, 1088, 695));
    dlg->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1500, 600));
    ExpectLaidOutFor(CRect(0, 0, 1500, 695));
}

// The drag rectangle from every edge and corner, with the window's own frame.
TEST_F(Layout, DraggedFramesKeepTheMinimum) {
    const CSize f = Frame();
    const int w = 1088 + f.cx, h = 695 + f.cy;
    struct Case {
        UINT edge;
        CRect expected;  // from (100, 50)-(600, 400)
    };
    const Case cases[] = {
        {WMSZ_LEFT, CRect(600 - w, 50, 600, 400)},          {WMSZ_RIGHT, CRect(100, 50, 100 + w, 400)},
        {WMSZ_TOP, CRect(100, 400 - h, 600, 400)},          {WMSZ_BOTTOM, CRect(100, 50, 600, 50 + h)},
        {WMSZ_TOPLEFT, CRect(600 - w, 400 - h, 600, 400)},  {WMSZ_TOPRIGHT, CRect(100, 400 - h, 100 + w, 400)},
        {WMSZ_BOTTOMLEFT, CRect(600 - w, 50, 600, 50 + h)}, {WMSZ_BOTTOMRIGHT, CRect(100, 50, 100 + w, 50 + h)},
    };
    for (const Case& c : cases) {
        CRect rect(100, 50, 600, 400);
        dlg->SendMessage(WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&rect));
        EXPECT_EQ(rect, c.expected) << c.edge;
        CRect large(0, 0, w + 300, h + 200);
        dlg->SendMessage(WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&large));
        EXPECT_EQ(large, CRect(0, 0, w + 300, h + 200)) << c.edge;
    }
    // The window's limits say the same: its minimum track size is the minimum client area.
    MINMAXINFO info;
    dlg->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize, CPoint(w, h));
    EXPECT_EQ(dlg->Widget()->minimumSize(), QSize(1088, 695));
}

TEST_F(Layout, MinimisingChangesNothing) {
    ResizeClient(1200, 750);
    dlg->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    ExpectLaidOutFor(CRect(0, 0, 1200, 750));
}

TEST_F(Layout, MaximisedTheWindowHasNoRegion) {
    dlg->Widget()->setMask(QRegion(0, 0, 100, 100));
    dlg->SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1400, 900));
    EXPECT_TRUE(dlg->Widget()->mask().isEmpty());
    ExpectLaidOutFor(CRect(0, 0, 1400, 900));
}

// ---- the background ----

struct Skin {
    Skin() {
        for (auto [image, id] : {std::pair{&main, 3120}, {&bottom, 3121}, {&row, 3119}, {&column, 3118}, {&separator, 3111}}) {
            CGdiPlusBitmapResource r;
            EXPECT_TRUE(r.Load(static_cast<UINT>(id), L"PNG"));
            *image = r.Image();
        }
    }
    QImage main, bottom, row, column, separator;
};

QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

struct ProbeCase {
    const char* name;
    int width, height;
};

class Background : public Layout, public ::testing::WithParamInterface<ProbeCase> {};

// Probes where no control covers the background: the left 145 pixels as the skin has them,
// the row at y 661 repeated down to the bottom band, the column at x 1016 repeated to the
// right, the bottom band's middle stretched, the separator in its place.
TEST_P(Background, PaintsTheSkinStretched) {
    const ProbeCase& c = GetParam();
    const int w = c.width, h = c.height;
    ResizeClient(w, h);
    const Skin skin;
    const QImage shot = guitest::Shot(dlg->Widget(), std::string("main_background_") + c.name);
    ASSERT_EQ(shot.size(), QSize(w, h));
    auto expect = [&](int x, int y, const QColor& colour, const char* what) {
        EXPECT_EQ(At(shot, x, y).name().toStdString(), colour.name().toStdString()) << what << " at (" << x << ", " << y << ")";
    };
    const int band = h - 34;  // the bottom band's top
    for (int x : {0, 60, 144})
        for (int y : {0, 25, 60, 300, 660}) expect(x, y, At(skin.main, x, y), "left band");
    // Left of the list, right of it, and (below 139) above it.
    for (int x : {0, 60, 144, 150, 167, w - 15, w - 1})
        for (int y = 661; y < band; y += 23) expect(x, y, At(skin.row, std::min(x, 1015), 0), "row 661");
    if (w > 1090)
        for (int y : {0, 5, 45, 60, 132, 138}) expect(1090, y, At(skin.column, 0, y), "column 1016");
    for (int x : {1016, w - 15, w - 1})
        for (int y : {0, 45, 60, 138, 400, 660}) {
            if (x > 1072 + (w - 1088) || y < 139) expect(x, y, At(skin.column, 0, y), "column 1016");
        }
    // The list's last row lies on the band's first one.
    expect(60, band, At(skin.bottom, 60, 0), "bottom band, left");
    for (int y = band + 1; y < h; y += 11) {
        expect(60, y, At(skin.bottom, 60, y - band), "bottom band, left");
        expect(500, y, At(skin.bottom, 500, y - band), "bottom band, middle");
        expect(w - 300, y, At(skin.bottom, 1015, y - band), "bottom band, stretched");
    }
    for (int y : {11, 20, 38}) expect(w - 103, y, At(skin.separator, 0, y - 11), "separator");
    for (int x : {300, 600, 1000}) expect(x, 135, At(skin.main, x, 135), "main image");
}

INSTANTIATE_TEST_SUITE_P(Sizes, Background,
                         ::testing::Values(ProbeCase{"minimum", 1088, 695}, ProbeCase{"larger", 1400, 900}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- buttons, list font, screenshots ----

TEST_F(Layout, EveryButtonHasItsSkinAndToolTip) {
    struct Tip {
        UINT id;
        std::wstring text;
    };
    const Tip tips[] = {
        {4001, L"IP configuration"}, {4002, L"Renew IP address"}, {4003, L"Reboot Device"},
        {4004, L"Reset Configuration to Default"}, {4005, L"Locator LED"}, {4006, L"Web GUI"},
        {4007, L"Firmware Upgrade"}, {4008, L"Change Password"},
        {4009, L"Configure Controller Discovery and SKC Discovery"}, {4011, L"Orvex AP Wizard (APW)"},
        {4012, L"Clear and rescan"}, {4010, L"Save configurations"}, {4013, L"Settings"},
        {4028, L"Show information about TUL"}, {4107, L"Export CSV"}, {4029, L"Quick search"},
    };
    for (const Tip& t : tips) {
        auto* button = dynamic_cast<CxSkinButtonII*>(dlg->GetDlgItem(static_cast<int>(t.id)));
        ASSERT_NE(button, nullptr) << t.id;
        EXPECT_EQ(button->GetToolTipText().str(), t.text) << t.id;
        EXPECT_EQ(button->Widget()->toolTip().toStdWString(), t.text) << t.id;
        EXPECT_EQ(button->GetWindowText().str(), L"") << t.id;
    }
    // The toolbar's first button shows its normal face, image 3046, stretched onto 71 x 60.
    CGdiPlusBitmapResource face;
    ASSERT_TRUE(face.Load(3046, L"PNG"));
    const QImage shot = guitest::Shot(dlg->Widget(), "main_toolbar");
    const QImage drawn = shot.copy(158, 69, 71, 60);
    const QImage expected = face.Image().scaled(71, 60, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(At(drawn, 35, 30), At(expected, 35, 30));
}

// "00-1A-2B-3C-4D-5E" and "255.255.255.255" fit their cells in the list font, with the cells'
// 5-pixel margin at both ends; so does every other address of those forms.
TEST_F(Layout, AddressColumnsShowWholeAddresses) {
    CMainListCtrl& list = dlg->DeviceList();
    const QFontMetrics metrics(list.Widget()->font());
    EXPECT_EQ(list.Widget()->font().family(), QFont(QString::fromStdWString(UiLogFont.lfFaceName)).family());
    const int mac = list.GetColumnWidth(list.SubItemOf(COL_MAC)), ip = list.GetColumnWidth(list.SubItemOf(COL_IP));
    // What the cell draws: the text from 5 pixels in, elided when it does not fit.
    auto shown = [&](const char* text, int width) {
        return metrics.elidedText(QString::fromLatin1(text), Qt::ElideRight, width - 5).toStdString();
    };
    for (const char* text : {"00-1A-2B-3C-4D-5E", "CC-CC-CC-CC-CC-CC", "DD-DD-DD-DD-DD-DD", "88-88-88-88-88-88"})
        EXPECT_EQ(shown(text, mac), text);
    for (const char* text : {"255.255.255.255", "254.255.255.255", "192.168.100.200", "888.888.888.888"})
        EXPECT_EQ(shown(text, ip), text);
    EXPECT_GE(mac, 107);
    EXPECT_GE(ip, 96);
    // The other columns keep their widths.
    EXPECT_EQ(list.GetColumnWidth(list.SubItemOf(COL_MODEL)), 99);
    EXPECT_EQ(list.GetColumnWidth(list.SubItemOf(COL_IPV6)), 180);
}

TEST_F(Layout, ScreenshotsAtTwoSizes) {
    const std::array<BYTE, 6> macs[] = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {0xCC, 0xDD, 0xCC, 0xDD, 0xCC, 0xDD}};
    for (int i = 1; i <= 6; ++i) {
        DeviceSpec spec;
        spec.index = i;
        spec.type = i % 3 == 0 ? 1 : 2;
        spec.apMode = static_cast<DWORD>(i % 3 + 1);
        spec.model = "OAP-" + std::to_string(100 * i);
        spec.sysname = "ap-" + std::to_string(i);
        spec.ip = i == 2 ? 0xFFFFFFFF : 0xFFFFFFFF - static_cast<DWORD>(i);
        if (i <= 2) spec.mac = macs[i - 1];
        dlg->AddDeviceRow(AddDevice(app, spec));
    }
    dlg->GetDlgItem(4026)->SetWindowText(L"ap-");
    guitest::Shot(dlg->Widget(), "main_window_1088x695");
    ResizeClient(1400, 900);
    guitest::Shot(dlg->Widget(), "main_window_1400x900");
}

} // namespace
