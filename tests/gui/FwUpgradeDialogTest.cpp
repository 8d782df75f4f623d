// The firmware upgrade dialog: the same-model check, the catalogue search (model names, hardware
// generations, newest image, version text), the online and local modes with their radios, Browse,
// what OK checks and copies, and who frees the online target; the information query's TLVs.
#include "app/CLangHelper.h"
#include "app/CTULExecCore.h"
#include "app/FwDownloadInfo.h"
#include "app/ovMessageDlg.h"
#include "core/runtime/ovEnv.h"
#include "dialogs/CFwUpgradeDlg.h"
#include "dialogs/FwCatalogSearch.h"
#include "dialogs/FwInfoQuery.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/gui/OperationFixture.h"

#include <QComboBox>
#include <gtest/gtest.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using guitest::ModalScript;
using optest::DeviceSpec;
using optest::Item;
using optest::ItemText;
using optest::Warning;

// The dialog's id, by which a script step names the window it expects to find open.
constexpr unsigned kFwDlg = 1002;
constexpr UINT kOnlineList = 4017, kLocalList = 4018, kOnline = 4019, kLocal = 4020, kBrowse = 4021;
// Shown by an OK that succeeds, in both modes, before the dialog closes. Scripts that end in IDOK
// therefore need a further step to dismiss it.
const Warning kFirewall{L"Warning!", L"Allow TUL utility to be trusted on Windows Firewall to avoid upgrade firmware failed."};
// The same text answers each refusal of a local file, whether it is missing, has a reserved name
// or can't be copied.
const Warning kNotFound{L"Warning!", L"Firmware file is not found."};

// Builds one catalogue image. An empty version string leaves the version unparsed, which the
// search must skip, and the last part of path later becomes the target's file name.
std::unique_ptr<__FWVERSION__> Image(const wchar_t* version, const wchar_t* hw, const wchar_t* path = L"/fw/img.bin") {
    auto v = std::make_unique<__FWVERSION__>();
    v->ParseVersion(version);
    v->SetHwMajorVersion(hw);
    v->SetFirmwarePath(path);
    return v;
}

// Takes over the images. Only the pointers move, so the address of an image taken beforehand still
// identifies it inside the model.
std::unique_ptr<OVMODEL> Model(const wchar_t* name, std::vector<std::unique_ptr<__FWVERSION__>> images) {
    auto m = std::make_unique<OVMODEL>();
    m->SetName(name);
    for (auto& i : images) m->m_Images.push_back(std::move(i));
    return m;
}

// ---- tables without a dialog ----

TEST(FwCatalogSearch, FindsTheNewestImageOfTheDevicesHardwareGeneration) {
    // A row lists its images in catalogue order, and chosen is an index into that list.
    struct Case {
        std::string name;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> images;  // version, hardware generation
        std::wstring hw;                                                // the device's
        int chosen;                                                     // -1: none
    };
    // Images of other generations drop out first, then the version decides from left to right:
    // V4.90 build 1 beats V4.80 build 9. Only the number before the dot of the device's hardware
    // version counts, so "2.5" is generation 2. On a tie the earlier image stays, and text that
    // yields no generation matches nothing.
    const Case cases[] = {
        {"the later build", {{L"V4.80(QRST.4)", L"1"}, {L"V4.80(QRST.6)", L"1"}}, L"1.0", 1},
        {"the earlier of equal versions", {{L"V4.80(QRST.6)", L"1"}, {L"V4.80(QRST.6)", L"1"}}, L"1.0", 0},
        {"minor before build", {{L"V4.90(QRST.1)", L"1"}, {L"V4.80(QRST.9)", L"1"}}, L"1.2", 0},
        {"another generation is never offered", {{L"V4.80(QRST.4)", L"1"}, {L"V5.00(QRST.1)", L"2"}}, L"1.0", 0},
        {"the device's generation 2", {{L"V4.80(QRST.4)", L"1"}, {L"V5.00(QRST.1)", L"2"}}, L"2.5", 1},
        {"an empty hardware version is generation 1", {{L"V5.00(QRST.1)", L"2"}, {L"V4.80(QRST.4)", L"1"}}, L"", 1},
        {"an unparsed version is never taken", {{L"", L"1"}}, L"1.0", -1},
        {"an image without a generation number", {{L"V4.80(QRST.4)", L"x"}}, L"1.0", -1},
        {"a device without a generation number", {{L"V4.80(QRST.4)", L"1"}}, L"rev B", -1},
        {"no images", {}, L"1.0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<__FWVERSION__>> images;
        for (const auto& [version, hw] : c.images) images.push_back(Image(version, hw));
        // The raw addresses are noted before the images move into the model, because the search
        // returns a pointer and two images of equal version can only be told apart by address.
        std::vector<const __FWVERSION__*> order;
        for (const auto& i : images) order.push_back(i.get());
        auto model = Model(L"WX520", std::move(images));
        EXPECT_EQ(FindNewestFirmware(*model, c.hw), c.chosen < 0 ? nullptr : order[static_cast<size_t>(c.chosen)]);
    }
}

// The leading V goes, but the zero in "10.05" must stay, since "10.5" would be another version.
TEST(FwCatalogSearch, WritesTheVersionWithMinorAndPatchSideBySide) {
    EXPECT_EQ(FormatFirmwareVersion(*Image(L"V4.80(QRST.4)", L"1")), L"4.80(QRST.4)");
    EXPECT_EQ(FormatFirmwareVersion(*Image(L"V1.23(AB.0)", L"1")), L"1.23(AB.0)");
    EXPECT_EQ(FormatFirmwareVersion(*Image(L"V10.05(ZZZZ.12)", L"1")), L"10.05(ZZZZ.12)");
}

TEST(FwInfoQuery, AsksTlv29And30AndTheKpx3FamilyOnly29) {
    struct Case {
        std::string model;
        std::vector<odp_type_t> supported;
        DWORD fwInfo2;
        std::vector<odp_type_t> asked;
    };
    // The family is recognised by the prefix KPX3 in either case, so "Kpx3X\r\n" belongs to it
    // while "KPX-3" and "AKPX3" don't. For the family the supported list is ignored: "kpx3" with
    // only 30 supported is still asked for 29. For the others the query follows the list, and
    // fwInfo2 is 1 exactly when 30 is asked.
    const Case cases[] = {
        {"OAP-300", {29, 30}, 1, {29, 30}},
        {"OAP-300", {29}, 0, {29}},
        {"OAP-300", {30}, 1, {30}},
        {"OAP-300", {}, 0, {}},
        {"KPX3-100", {29, 30}, 0, {29}},
        {"kpx3", {30}, 0, {29}},
        {"Kpx3X\r\n", {}, 0, {29}},
        {"KPX-3", {29, 30}, 1, {29, 30}},
        {"AKPX3", {29, 30}, 1, {29, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto d = optest::MakeDevice({.model = c.model, .tlvs = c.supported});
        const FwInfoQuery q = FwInfoQuery::For(*d);
        EXPECT_EQ(q.fwInfo2, c.fwInfo2);
        EXPECT_EQ(q.tlvs, c.asked);
    }
}

// ---- the dialog ----

// The program's folders in a fresh place, the application object with the recording main window,
// a language table and, where the test needs one, an adapter of its own network namespace.
class FwUpgrade : public ::testing::Test {
protected:
    // The dialog's messages go to the recording window, so the tests can read from it which
    // devices were marked busy or released.
    FwUpgrade() {
        guitest::EnsureApp();
        m_app.SetMainWnd(&window);
    }
    void SetUp() override {
        // mkdtemp writes the final name into the buffer it is given, so the pattern must be a
        // modifiable string. It becomes m_root only after the call.
        std::string pattern = (fs::temp_directory_path() / "tul-fwdlg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Both variables are redirected before the language table is made, so that neither the
        // data folder nor the Browse folder is that of the person running the tests.
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        setenv("HOME", (m_root / "home").c_str(), 1);
        fs::create_directories(DataFolder());
        fs::create_directories(m_root / "home");
        m_lang = std::make_unique<CLangHelper>();
    }
    void TearDown() override {
        CFileDialog::SetAnswerHook({});
        // The application holds a plain pointer to the environment, so it must let go before m_env
        // is destroyed.
        m_app.SetEnv(nullptr);
        m_env.reset();
        m_lang.reset();
        std::error_code ec;
        // The overload with an error code doesn't throw, so a failed clean-up can't end the run
        // from inside TearDown.
        fs::remove_all(m_root, ec);
    }

    // The folder below XDG_DATA_HOME into which OK copies a local image. Tests compare its
    // contents with those of the home folder.
    fs::path DataFolder() const { return m_root / "data" / "TUL"; }
    fs::path Home() const { return m_root / "home"; }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

    // An adapter selected, as OK needs one; false where the test can't make its namespace.
    bool SelectAdapter() {
        // The function-local statics make this run once per process. The result, good or bad, is
        // kept for later tests, and the pair is static too, so its interfaces last beyond the test
        // that made them.
        static const bool entered = [] {
            if (!testnet::EnterPrivateNetns()) return false;
            static testnet::VethPair pair("tulfw0", "tulfw1");
            return pair.Ok();
        }();
        if (!entered) return false;
        // Made only after the namespace is entered, so that it looks for adapters there and not on
        // the host. TearDown drops it again, which is why each test that needs an adapter has to
        // call this itself.
        m_env = std::make_unique<ovEnv>();
        m_app.SetEnv(m_env.get());
        return m_env->GetCurrentAdapter() != nullptr;
    }

    // The catalogue of one record: the models given, served from endpoint.
    void Catalogue(std::vector<std::unique_ptr<OVMODEL>> models, const wchar_t* endpoint = L"https://fw.example.test") {
        auto rec = std::make_unique<OVDEVICES>();
        rec->m_szEndpoint = endpoint;
        for (auto& m : models) rec->m_Models.push_back(std::move(m));
        // The catalogue is changed only between lock and unlock. The record is filled beforehand,
        // so the lock covers just the push.
        m_app.LockFwXml();
        m_app.GetFwCatalog()->push_back(std::move(rec));
        m_app.UnlockFwXml();
    }
    // The devices report "WX-520 AC" while the catalogue says "wx520ac", so a match depends on
    // comparing them without case, dash and space. The empty model in front checks that the search
    // goes on past it, and the newer V5.00 is bait for generation 2 only.
    void WxCatalogue() {
        std::vector<std::unique_ptr<__FWVERSION__>> images;
        images.push_back(Image(L"V4.80(QRST.4)", L"1", L"/fw/wx520ac-4.80.4.bin"));
        images.push_back(Image(L"V4.80(QRST.6)", L"1", L"/fw/wx520ac-4.80.6.bin"));
        images.push_back(Image(L"V5.00(QRST.1)", L"2", L"/fw/wx520ac-5.00.1.bin"));
        std::vector<std::unique_ptr<OVMODEL>> models;
        models.push_back(Model(L"OAP300", {}));
        models.push_back(Model(L"wx520ac", std::move(images)));
        Catalogue(std::move(models));
    }

    // The fixture owns the devices and hands out plain pointers, which stay valid until the test
    // ends, even after further calls. Numbering restarts at 0 in each call, so the first device's
    // password is "saved-0" every time.
    std::vector<ovDevice*> Devices(int n, const std::string& model = "WX-520 AC", const std::string& hw = "1.0") {
        std::vector<ovDevice*> out;
        for (int i = 0; i < n; ++i) {
            m_devices.push_back(optest::MakeDevice({.n = i, .model = model, .password = L"saved-" + std::to_wstring(i), .tlvs = {29, 31, 32}}));
            m_devices.back()->SetHwVersion(hw);
            out.push_back(m_devices.back().get());
        }
        return out;
    }
    // DoModal blocks while the script's steps act on the windows, so the script must be complete
    // before this call. The check for steps left over catches a box that never appeared, which
    // would otherwise go unnoticed.
    INT_PTR Run(CFwUpgradeDlg& dlg, const std::vector<ovDevice*>& devices, ModalScript& script) {
        for (ovDevice* d : devices) dlg.AddDevice(d);
        const INT_PTR result = dlg.DoModal();
        EXPECT_TRUE(script.Done()) << script.Left() << " steps left";
        return result;
    }
    // The file dialogs answer with this file from now on.
    static void Choose(const fs::path& file) {
        // The path is captured by value because the hook is used long after this function has
        // returned.
        CFileDialog::SetAnswerHook([file](const CFileDialog&) -> std::optional<std::wstring> { return text::FromUtf8(file.string()); });
    }
    // The id must be that of a combo box in this dialog, since the result of the cast is
    // dereferenced at once.
    static CComboBox& List(QWidget* m, UINT id) { return *dynamic_cast<CComboBox*>(Item(m, id)); }
    static bool Enabled(QWidget* m, UINT id) { return Item(m, id)->IsWindowEnabled() != FALSE; }
    static bool Checked(QWidget* m, UINT id) { return dynamic_cast<CButton*>(Item(m, id))->GetCheck() == BST_CHECKED; }
    static CFwUpgradeDlg& Of(QWidget* m) { return *dynamic_cast<CFwUpgradeDlg*>(optest::Dlg(m)); }

    // Declared before m_app so that it is destroyed after it, as the application keeps a pointer
    // to it.
    optest::RecordingWindow window;
    CTULExecCore m_app;

private:
    fs::path m_root;
    std::unique_ptr<CLangHelper> m_lang;
    std::unique_ptr<ovEnv> m_env;
    std::vector<std::unique_ptr<ovDevice>> m_devices;
};

TEST_F(FwUpgrade, SameModelMeansTheSameModelTextAndHardwareGeneration) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> devices;  // model, hardware version
        int result;
    };
    // The result is 0 for alike, 1 for a different model and 2 for a different generation. Devices
    // are taken in order and the first mismatch ends the comparison: A 1.0, A 2.0, B 1.0 gives 2,
    // because the second device differs before B is reached. Within one device the model comes
    // first. Model text is compared exactly here, unlike in the catalogue search.
    const Case cases[] = {
        {"alike", {{"WX520", "1.0"}, {"WX520", "1.5"}}, 0},
        {"model case differs", {{"WX520", "1.0"}, {"wx520", "1.0"}}, 1},
        {"generation differs", {{"WX520", "1.0"}, {"WX520", "2.0"}}, 2},
        {"empty is generation 1", {{"WX520", ""}, {"WX520", "1.3"}}, 0},
        {"empty against 2", {{"WX520", ""}, {"WX520", "2.0"}}, 2},
        {"the first difference decides", {{"A", "1.0"}, {"A", "2.0"}, {"B", "1.0"}}, 2},
        {"the model is compared first", {{"A", "1.0"}, {"B", "2.0"}}, 1},
        {"no characters removed", {{"WX-520", "1.0"}, {"WX520", "1.0"}}, 1},
        {"two unreadable generations", {{"WX520", "rev B"}, {"WX520", "rev C"}}, 0},
        {"an unreadable against a number", {{"WX520", "rev B"}, {"WX520", "1.0"}}, 2},
        {"one device", {{"WX520", "9.9"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFwUpgradeDlg dlg;
        std::vector<std::unique_ptr<ovDevice>> own;
        for (const auto& [model, hw] : c.devices) {
            own.push_back(optest::MakeDevice({.n = static_cast<int>(own.size()), .model = model}));
            own.back()->SetHwVersion(hw);
            dlg.AddDevice(own.back().get());
        }
        EXPECT_EQ(dlg.GetDeviceCount(), static_cast<int>(c.devices.size()));
        EXPECT_EQ(dlg.CheckSameModel(), c.result);
    }
}

TEST_F(FwUpgrade, OffersTheNewestImageOfTheModelOnline) {
    WxCatalogue();
    const std::vector<ovDevice*> devices = Devices(2);
    // What the window shows is checked with or without an adapter. Only the part after OK needs
    // one, so the skip comes after the dialog has run.
    const bool adapter = SelectAdapter();
    CFwUpgradeDlg dlg;
    std::vector<Warning> warnings;
    ModalScript script;
    script.Then(kFwDlg, [&](QWidget* m) {
        CRect outer;
        optest::Dlg(m)->GetWindowRect(&outer);
        EXPECT_EQ(outer.Width(), 680);
        EXPECT_EQ(outer.Height(), 556);
        EXPECT_EQ(optest::Dlg(m)->GetWindowText().str(), L"Firmware Upgrade");
        EXPECT_EQ(ItemText(m, 4016), L"WX-520 AC");
        EXPECT_FALSE(Enabled(m, 4016));
        EXPECT_EQ(dynamic_cast<CTransParentRadio*>(Item(m, kOnline))->GetLabel().str(), L"Online upgrade :");
        EXPECT_EQ(dynamic_cast<CTransParentRadio*>(Item(m, kLocal))->GetLabel().str(), L"Local upgrade :");
        CComboBox& online = List(m, kOnlineList);
        ASSERT_EQ(online.GetCount(), 1);
        CString text;
        online.GetLBText(online.GetCurSel(), text);
        EXPECT_EQ(text.str(), L"4.80(QRST.6)");
        EXPECT_TRUE(Checked(m, kOnline));
        EXPECT_FALSE(Checked(m, kLocal));
        EXPECT_TRUE(Enabled(m, kOnline));
        // Online mode leaves nothing to choose: its own list is disabled as well, since it holds
        // just the one image found.
        for (UINT id : {kOnlineList, kLocalList, kBrowse}) EXPECT_FALSE(Enabled(m, id)) << id;
        EXPECT_EQ(Of(m).GetUpgradeMode(), CFwUpgradeDlg::MODE_ONLINE);
        // Opening the dialog already marks the devices busy, before anything is pressed.
        EXPECT_EQ(window.Devices(WM_SET_BUSY), devices);
        // The field starts with the first device's password, although the second device has
        // "saved-1".
        EXPECT_EQ(optest::Edit(m, 4024)->text().toStdWString(), L"saved-0");
        guitest::Shot(m, "fw_online");
        optest::SetText(m, 4024, L"fw-pass");
        optest::Click(m, IDOK);
        // Without an adapter OK leaves the window open, so it takes Cancel to get DoModal to
        // return.
        if (!adapter) optest::Click(m, IDCANCEL);
    });
    // The firewall box opens from within OK, so it is a step of its own, added only where OK gets
    // that far.
    if (adapter) script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
    const INT_PTR result = Run(dlg, devices, script);
    if (!adapter) GTEST_SKIP() << "no network namespace for an adapter";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(warnings, std::vector<Warning>{kFirewall});
    ASSERT_NE(dlg.GetSelectedFirmware(), nullptr) << "kept after the window is gone";
    const FwTargetEntry& target = *dlg.GetSelectedFirmware();
    EXPECT_EQ(target.m_szEndpoint, L"https://fw.example.test");
    // Endpoint and path stay separate in the target, and the file name is the path's last part.
    // Build 6 is chosen over build 4, and the generation 2 image is left out.
    EXPECT_EQ(target.m_szPath, L"/fw/wx520ac-4.80.6.bin");
    EXPECT_EQ(target.m_szFile, L"wx520ac-4.80.6.bin");
    EXPECT_EQ(target.m_Devices, devices);
    // OK stores the typed password in every device, both as the current and as the new one, and
    // leaves the devices busy for the upgrade that follows.
    for (ovDevice* d : devices) {
        EXPECT_EQ(d->GetPassword(), L"fw-pass");
        EXPECT_EQ(d->GetNewPassword(), L"fw-pass");
        EXPECT_TRUE(d->IsBusy());
    }
    // This message releases devices after a cancel, so it must not be sent when the upgrade goes
    // ahead.
    EXPECT_TRUE(window.Posted(WM_UPDATE_CHECK).empty());
}

TEST_F(FwUpgrade, OpensInLocalModeWhenNoTargetFits) {
    struct Case {
        std::string name;
        std::string model, hw;
        const wchar_t* path;
    };
    // The first two rows find no image. The last two find one whose file name is unusable:
    // "tul.ini" would land on the program's settings in the data folder, and "/fw/" leaves an
    // empty name.
    const Case cases[] = {
        {"model not listed", "OAP-900", "1.0", L"/fw/x.bin"},
        {"no image of the generation", "WX-520 AC", "3.0", L"/fw/x.bin"},
        {"the program's own file name", "WX-520 AC", "1.0", L"/fw/tul.ini"},
        {"a path as the name", "WX-520 AC", "1.0", L"/fw/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application object lasts for the whole test, so without this the records of earlier
        // rounds would still be searched.
        m_app.ClearFwCatalog();
        std::vector<std::unique_ptr<__FWVERSION__>> images;
        images.push_back(Image(L"V4.80(QRST.4)", L"1", c.path));
        std::vector<std::unique_ptr<OVMODEL>> models;
        models.push_back(Model(L"wx520ac", std::move(images)));
        Catalogue(std::move(models));
        const std::vector<ovDevice*> devices = Devices(1, c.model, c.hw);
        CFwUpgradeDlg dlg;
        ModalScript script;
        script.Then(kFwDlg, [&](QWidget* m) {
            EXPECT_EQ(List(m, kOnlineList).GetCount(), 0);
            EXPECT_FALSE(Checked(m, kOnline));
            EXPECT_FALSE(Enabled(m, kOnline));
            EXPECT_TRUE(Checked(m, kLocal));
            EXPECT_FALSE(Enabled(m, kOnlineList));
            EXPECT_TRUE(Enabled(m, kLocalList));
            EXPECT_TRUE(Enabled(m, kBrowse));
            EXPECT_EQ(Of(m).GetUpgradeMode(), CFwUpgradeDlg::MODE_LOCAL);
            // The online radio can't bring a mode without a target.
            QTest::mouseClick(Item(m, kOnline)->Widget(), Qt::LeftButton);
            EXPECT_EQ(Of(m).GetUpgradeMode(), CFwUpgradeDlg::MODE_LOCAL);
            if (&c == &cases[0]) guitest::Shot(m, "fw_local");
            QTest::keyClick(m, Qt::Key_Escape);
        });
        EXPECT_EQ(Run(dlg, devices, script), IDCANCEL);
    }
}

TEST_F(FwUpgrade, TheRadiosSwitchBetweenTheModes) {
    WxCatalogue();
    const std::vector<ovDevice*> devices = Devices(1);
    CFwUpgradeDlg dlg;
    ModalScript script;
    script.Then(kFwDlg, [&](QWidget* m) {
        // A real mouse click on the widget runs the radio's own handling, which has to clear the
        // other radio as well as change the mode.
        QTest::mouseClick(Item(m, kLocal)->Widget(), Qt::LeftButton);
        EXPECT_TRUE(Checked(m, kLocal));
        EXPECT_FALSE(Checked(m, kOnline));
        EXPECT_EQ(Of(m).GetUpgradeMode(), CFwUpgradeDlg::MODE_LOCAL);
        EXPECT_TRUE(Enabled(m, kLocalList));
        EXPECT_TRUE(Enabled(m, kBrowse));
        EXPECT_FALSE(Enabled(m, kOnlineList));
        // The round marks: the dot of the checked one.
        const QImage img = guitest::Shot(m, "fw_local_chosen");
        // Both points lie in the same column, one in each radio's mark: y 147 is the local one and
        // y 113 the online one. They depend on the dialog's layout and move with it.
        EXPECT_EQ(guitest::Pixel(img, 112, 147), QColor(0, 150, 220)) << "local checked";
        EXPECT_EQ(guitest::Pixel(img, 112, 113), QColor(255, 255, 255)) << "online not";
        QTest::mouseClick(Item(m, kOnline)->Widget(), Qt::LeftButton);
        EXPECT_TRUE(Checked(m, kOnline));
        EXPECT_EQ(Of(m).GetUpgradeMode(), CFwUpgradeDlg::MODE_ONLINE);
        for (UINT id : {kOnlineList, kLocalList, kBrowse}) EXPECT_FALSE(Enabled(m, id)) << id;
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(dlg, devices, script), IDCANCEL);
    // Cancelling posts one check per device and clears the busy mark set on opening.
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), devices);
    EXPECT_FALSE(devices[0]->IsBusy());
}

TEST_F(FwUpgrade, BrowseAddsALineEachTimeAndOkCopiesTheSelectedFile) {
    if (!SelectAdapter()) GTEST_SKIP() << "no network namespace for an adapter";
    Write(Home() / "first.bin", "first image");
    // The size makes a copy through a modest buffer take many rounds, and the different ending
    // shows up a copy that stops early.
    Write(Home() / "second.img", std::string(200000, 'x') + "second image");
    std::vector<std::wstring> answers{text::FromUtf8((Home() / "first.bin").string()), text::FromUtf8((Home() / "second.img").string())};
    std::vector<std::tuple<std::wstring, std::wstring, DWORD, bool>> asked;  // filter, folder, flags, open
    // Each call uses up one answer, so the number of Browse clicks must not exceed the two paths
    // listed above.
    CFileDialog::SetAnswerHook([&](const CFileDialog& d) -> std::optional<std::wstring> {
        asked.emplace_back(d.GetFilter(), d.GetInitialDir(), d.GetFlags(), d.IsOpenDialog());
        std::wstring next = answers.front();
        answers.erase(answers.begin());
        return next;
    });
    const std::vector<ovDevice*> devices = Devices(2, "OAP-900");
    CFwUpgradeDlg dlg;
    std::vector<Warning> warnings;
    ModalScript script;
    script.Then(kFwDlg, [&](QWidget* m) {
        optest::Click(m, kBrowse);
        optest::Click(m, kBrowse);
        CComboBox& local = List(m, kLocalList);
        ASSERT_EQ(local.GetCount(), 2);
        // A newly browsed file is selected as well as added, so OK takes the second one without a
        // further choice.
        EXPECT_EQ(local.GetCurSel(), 1);
        CString line;
        local.GetLBText(0, line);
        EXPECT_EQ(line.str(), L"first.bin");
        local.GetLBText(1, line);
        EXPECT_EQ(line.str(), L"second.img");
        guitest::Shot(m, "fw_local_browsed");
        optest::Click(m, IDOK);
    });
    script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
    EXPECT_EQ(Run(dlg, devices, script), IDOK);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(std::get<0>(asked[0]), L"All Files (*.*)|*.*||");
    EXPECT_EQ(std::get<1>(asked[0]), text::FromUtf8(Home().string()));
    EXPECT_TRUE(std::get<2>(asked[0]) & OFN_FILEMUSTEXIST);
    EXPECT_TRUE(std::get<2>(asked[0]) & OFN_HIDEREADONLY);
    EXPECT_TRUE(std::get<3>(asked[0]));
    EXPECT_EQ(warnings, std::vector<Warning>{kFirewall});
    EXPECT_EQ(dlg.GetUpgradeMode(), CFwUpgradeDlg::MODE_LOCAL);
    EXPECT_EQ(dlg.GetFirmwareFileName().str(), L"second.img");
    // In local mode no online target is handed out. The caller has to go by the mode and the file
    // name instead.
    EXPECT_EQ(dlg.GetSelectedFirmware(), nullptr);
    EXPECT_EQ(Read(DataFolder() / "second.img"), Read(Home() / "second.img"));
    EXPECT_FALSE(fs::exists(DataFolder() / "first.bin")) << "only the selected file";
    struct stat st {};
    ASSERT_EQ(::stat((DataFolder() / "second.img").c_str(), &st), 0);
    // The mode is checked because a copy written by way of a private temporary file could keep
    // that file's narrower permissions.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable by the TFTP service";
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        if (entry.is_directory()) continue;
        EXPECT_EQ(entry.path().filename(), "second.img") << "no temporary left";
    }
    // Both devices end with "saved-0", even though the second began with "saved-1": the field was
    // filled from the first device, and OK stores its text in all of them.
    for (ovDevice* d : devices) EXPECT_EQ(d->GetPassword(), L"saved-0");
}

TEST_F(FwUpgrade, OkRefusesWhatCantBeCopiedWholeAndStaysOpen) {
    if (!SelectAdapter()) GTEST_SKIP() << "no network namespace for an adapter";
    // before runs between Browse and OK, so a row can spoil a file or folder that was fine when it
    // was chosen.
    struct Case {
        std::string name;
        std::string file;  // chosen from the home folder
        std::function<void()> before;
        std::vector<Warning> warnings;
    };
    const fs::path data = DataFolder();
    // The catalogue's name is given in upper case and must still be refused. The row without a
    // data folder has a good source, so there the copy itself fails. "abc" has three characters,
    // one fewer than the password needs.
    const Case cases[] = {
        {"file gone before OK", "gone.bin", [&] { fs::remove(Home() / "gone.bin"); }, {kNotFound}},
        {"the program's settings file", "tul.ini", [] {}, {kNotFound}},
        {"the catalogue's file", "FIRMWARE.XML", [] {}, {kNotFound}},
        {"no data folder to copy into", "img.bin", [&] { fs::remove_all(data); }, {kNotFound}},
        {"short password", "img.bin", [] {}, {{L"Invalid password", L"Password must include at least 4 digits."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round because one row removes the folder. The settings file is
        // rewritten too, so that an image copied over it would show in the comparison below.
        fs::create_directories(data);
        Write(data / "tul.ini", "[Setting]\n");
        Write(Home() / c.file, "image bytes");
        Choose(Home() / c.file);
        // The devices are new in each round, so messages logged for earlier ones would spoil the
        // comparison at the end.
        window.log.clear();
        const std::vector<ovDevice*> devices = Devices(1, "OAP-900");
        CFwUpgradeDlg dlg;
        std::vector<Warning> warnings;
        ModalScript script;
        script.Then(kFwDlg, [&](QWidget* m) {
            optest::Click(m, kBrowse);
            c.before();
            if (c.name == "short password") optest::SetText(m, 4024, L"abc");
            optest::Click(m, IDOK);
        });
        script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
        // This step finds the same dialog again once the box is gone, which proves that the
        // refused OK didn't close it.
        script.Then(kFwDlg, [](QWidget* m) {
            guitest::Shot(m, "fw_refused");
            QTest::keyClick(m, Qt::Key_Escape);
        });
        EXPECT_EQ(Run(dlg, devices, script), IDCANCEL);
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(devices[0]->GetPassword(), L"saved-0") << "nothing stored";
        // The row that removes the data folder takes the settings file with it, so there is
        // nothing to compare in that round.
        if (fs::exists(data / "tul.ini")) {
            EXPECT_EQ(Read(data / "tul.ini"), "[Setting]\n");
        }
        EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), devices);
    }
}

TEST_F(FwUpgrade, ACopyReplacesAnOlderImageAndAFileCopiedOntoItselfStaysIntact) {
    if (!SelectAdapter()) GTEST_SKIP() << "no network namespace for an adapter";
    Write(DataFolder() / "img.bin", "older image of that name");
    Write(Home() / "img.bin", "the new image");
    Write(DataFolder() / "own.bin", "already in the data folder");
    // The second path is already in the data folder, so source and destination are one file.
    // Opening it for writing before reading it would empty it.
    for (const fs::path& chosen : {Home() / "img.bin", DataFolder() / "own.bin"}) {
        SCOPED_TRACE(chosen.string());
        Choose(chosen);
        const std::vector<ovDevice*> devices = Devices(1, "OAP-900");
        CFwUpgradeDlg dlg;
        std::vector<Warning> warnings;
        ModalScript script;
        script.Then(kFwDlg, [&](QWidget* m) {
            optest::Click(m, kBrowse);
            optest::Click(m, IDOK);
        });
        script.Then(optest::kWarnBox, optest::ReadWarning(warnings));
        EXPECT_EQ(Run(dlg, devices, script), IDOK);
        EXPECT_EQ(dlg.GetFirmwareFileName().str(), text::FromUtf8(chosen.filename().string()));
    }
    // Read after both rounds, so this also shows that the second copy left the first image alone.
    EXPECT_EQ(Read(DataFolder() / "img.bin"), "the new image");
    EXPECT_EQ(Read(DataFolder() / "own.bin"), "already in the data folder");
}

// SelectAdapter is deliberately not called, so the application has no environment and OK has no
// adapter to work with.
TEST_F(FwUpgrade, OkDoesNothingWithoutAnAdapter) {
    WxCatalogue();
    const std::vector<ovDevice*> devices = Devices(1);
    CFwUpgradeDlg dlg;
    ModalScript script;
    script.Then(kFwDlg, [&](QWidget* m) {
        optest::Click(m, IDOK);
        // Gives a box that might open late the time to appear, so that the next check doesn't pass
        // too early.
        QTest::qWait(50);
        EXPECT_EQ(QApplication::activeModalWidget(), m) << "no box, still open";
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(Run(dlg, devices, script), IDCANCEL);
    EXPECT_EQ(dlg.GetSelectedFirmware(), nullptr);
}

TEST_F(FwUpgrade, IsTallerAt144And192Dpi) {
    // The height changes at 144: 96 and 120 give 556, while 144 and 192 give 572. The size can be
    // asked without opening the window.
    for (const int dpi : {96, 120, 144, 192}) {
        AfxSetDpiOverride(dpi);
        CFwUpgradeDlg dlg;
        EXPECT_EQ(dlg.WindowSize().cy, dpi >= 144 ? 572 : 556) << dpi;
    }
    // The override isn't tied to a dialog, so it is set back to 0 here, or later tests would lay
    // out their windows at 192.
    AfxSetDpiOverride(0);
}

// The main window of the download row: records the job's messages from its thread.
class JobWindow : public MessageWindow {
public:
    // Runs on the job's thread while the test waits on its own, so m_last is touched only under
    // the lock. Ordinary progress wakes the waiter but leaves m_last null. Only 100 or a failed
    // job marks the end.
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (msg == WM_FW_DOWNLOAD_PROGRESS) {
            auto* job = reinterpret_cast<FwDownloadInfo*>(wParam);
            if (lParam == 100 || job->m_bFailed) m_last = job;
            m_changed.notify_all();
        }
        return true;
    }
    LRESULT Send(UINT, WPARAM, LPARAM) override { return 0; }
    // The predicate covers a job that ended before the wait began, as well as wake-ups for mere
    // progress. After 30 seconds without an end the result is null, which the caller has to check.
    FwDownloadInfo* WaitLast() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_last != nullptr; });
        return m_last;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    FwDownloadInfo* m_last = nullptr;
};

TEST_F(FwUpgrade, TheOnlineTargetIsFreedOnceWhetherCancelledOrHandedToTheDownload) {
    if (!SelectAdapter()) GTEST_SKIP() << "no network namespace for an adapter";
    // Served from nowhere: the loopback port refuses at once.
    std::vector<std::unique_ptr<__FWVERSION__>> images;
    images.push_back(Image(L"V4.80(QRST.4)", L"1", L"/fw/wx.bin"));
    std::vector<std::unique_ptr<OVMODEL>> models;
    models.push_back(Model(L"wx520ac", std::move(images)));
    Catalogue(std::move(models), L"http://127.0.0.1:1");
    {
        // First of three endings: after Cancel the dialog has already let the target go, and its
        // destructor must not free it again.
        CFwUpgradeDlg dlg;
        ModalScript script;
        script.Then(kFwDlg, [](QWidget* m) { optest::Click(m, IDCANCEL); });
        EXPECT_EQ(Run(dlg, Devices(1), script), IDCANCEL);
        EXPECT_EQ(dlg.GetSelectedFirmware(), nullptr) << "freed with its line";
    }
    {
        // Second ending: OK was pressed but nobody takes the target, so the dialog keeps it and
        // frees it when this block ends.
        CFwUpgradeDlg dlg;
        ModalScript script;
        script.Then(kFwDlg, [](QWidget* m) { optest::Click(m, IDOK); });
        script.Then(optest::kWarnBox, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
        EXPECT_EQ(Run(dlg, Devices(1), script), IDOK);
        EXPECT_EQ(dlg.GetSelectedFirmware()->m_szFile, L"wx.bin") << "alive until the dialog object goes";
    }
    JobWindow jobs;
    // Third ending: the job reports to the main window, so the waiting window has to be in place
    // before the download starts.
    m_app.SetMainWnd(&jobs);
    CFwUpgradeDlg dlg;
    ModalScript script;
    script.Then(kFwDlg, [](QWidget* m) { optest::Click(m, IDOK); });
    script.Then(optest::kWarnBox, [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); });
    EXPECT_EQ(Run(dlg, Devices(1), script), IDOK);
    // Taking the target empties the dialog's own pointer, and release() passes the ownership on to
    // the download. The dialog's destructor then has nothing left to free.
    m_app.StartFwDownload(dlg.TakeSelectedFirmware().release());
    EXPECT_EQ(dlg.GetSelectedFirmware(), nullptr);
    FwDownloadInfo* job = jobs.WaitLast();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->m_szFile, L"wx.bin");
    // The last message is posted from the job's thread, which may still be using the job at that
    // moment. The thread must therefore have ended before the job is deleted.
    CTULExecCore::WaitAndClose(job->m_hThread);
    FwDownloadInfo::Delete(job);
    // The local window is destroyed when the test returns, before the fixture's application
    // object, so the application must not keep pointing to it.
    m_app.SetMainWnd(&window);
}

}  // namespace
