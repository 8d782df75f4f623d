// The IP configuration dialog and its address field: the first-octet rule and its counter, the
// address checks, what Apply and Apply & Save write and mark, the name and password rules, the
// gate that waits for the device's values, the enabling by TLV and mode, and the wait cursor.
#include "app/ovMessageDlg.h"
#include "dialogs/CIPCfgDlg.h"
#include "platform/mfc/CComboBox.h"
#include "platform/win32/TextCodec.h"
#include "res/DialogTemplate.h"
#include "tests/gui/OperationFixture.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

using guitest::ModalScript;
using optest::DeviceSpec;
using optest::Ip;
using optest::Item;
using optest::ItemText;

// The template id that a ModalScript step waits for when it is to act on the IP configuration
// dialog itself.
constexpr unsigned kIpCfg = 1003;
constexpr UINT kAddr = 4040, kMask = 4041, kGateway = 4042, kDns1 = 4043, kDns2 = 4044, kMode = 4039;
constexpr UINT kSysName = 4051, kLocation = 4052, kPassword = 4024, kApplySave = 4010;
// The full set of TLVs a device can report in these tests. As the cases below show, 6 opens the
// mode list, 7 the address, 8 the mask, 9 the gateway, 10 and 11 the DNS servers, 22 the system
// name and 24 the location, while 34 shows Apply & Save.
const std::vector<odp_type_t> kAll{6, 7, 8, 9, 10, 11, 22, 24, 34};

// What a warning box showed, with its size mode.
struct Shown {
    std::wstring title, message;
    int mode;
    // Lets a test compare whole vectors of boxes, so the number, order, texts and modes of the
    // warnings are checked in one expectation.
    friend bool operator==(const Shown&, const Shown&) = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where the
// wide strings would otherwise be hard to read.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << "{" << text::ToUtf8(s.title) << " / " << text::ToUtf8(s.message) << " / mode " << s.mode << "}";
}

// Builds a script action that notes a warning box and then dismisses it. The vector is held by
// reference and must outlive the script; the picture's name is copied, and an empty one takes no
// picture.
guitest::ModalScript::Action ReadBox(std::vector<Shown>& into, const std::string& shot = {}) {
    return [&into, shot](QWidget* m) {
        auto* box = dynamic_cast<ovMessageDlg*>(optest::Dlg(m));
        // A mode of -1 stands for a box that is not an ovMessageDlg, so it cannot match an
        // expected mode of 0 or 2.
        into.push_back({ItemText(m, 4093), ItemText(m, 4094), box ? box->GetMode() : -1});
        if (!shot.empty()) guitest::Shot(m, shot);
        // Return closes the box, so the texts and the picture have to be taken before it.
        QTest::keyClick(m, Qt::Key_Return);
    };
}

const std::wstring kWarning = L"Warning!";
const std::wstring k7212 = L"Default gateway is on different subnet.";
// Differs from k7216 in one word only, network against host, so the exact comparison is what tells
// the two checks apart.
const std::wstring k7214 = L"The combination of IP address and subnet mask is invalid.\nAll of the bits in the network address portion of the IP address are set to 0.";
const std::wstring k7215 = L"You entered an invalid subnet mask. The subnet mask has to be contiguous.";
const std::wstring k7216 = L"The combination of IP address and subnet mask is invalid.\nAll of the bits in the host address portion of the IP address are set to 0.";
std::string SafeName(const std::string& name) {
    std::string n;
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (char ch : name) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

// The number shown is the refused one, not the one put in its place: typing 250 gives the text for
// 250 while the field changes to 223.
std::wstring Entry(int value) { return std::to_wstring(value) + L" is not a valid entry. Please specify a value between 1 and 223"; }

class IpConfig : public ::testing::Test, protected optest::OperationFixture {
protected:
    // A device as the reading leaves it: every value reported, taken by the main window.
    ovDevice* Device(const std::vector<odp_type_t>& tlvs = kAll, DWORD dhcp = 0) {
        ovDevice* d = Add({.n = 7, .password = L"saved-pw", .tlvs = tlvs});
        d->SetDhcpSetting(dhcp);
        d->SetIPv4Address(Ip(192, 168, 1, 5));
        d->SetNetmask(Ip(255, 255, 255, 0));
        d->SetGateway(Ip(192, 168, 1, 1));
        d->SetDns1(Ip(8, 8, 8, 8));
        d->SetDns2(Ip(8, 8, 4, 4));
        d->SetSystemName(std::string_view("ap-lobby"));
        d->SetLocation(std::string_view("floor 1"));
        // The dialog opens on a busy device. Cancelling has to clear the mark, while Apply has to
        // leave it set for the steps that follow; the tests below check both.
        d->SetBusy();
        return d;
    }
    // Runs the dialog as the main window does, with the script acting inside it.
    int Run(CIPCfgDlg& dlg, ovDevice* device, ModalScript& script) {
        dlg.SetDevice(device);
        // The global points to the open dialog only while DoModal runs. It is reset straight
        // afterwards because the dialog is a local of the test and would leave a dangling pointer.
        g_pIPCfgDlg = &dlg;
        dlg.DoModal();
        g_pIPCfgDlg = nullptr;
        // Fails when a step never got its dialog, or when a window had to be closed because no
        // step took it. A warning nobody expected therefore shows up here as well.
        EXPECT_TRUE(script.Done()) << script.Left() << " steps left";
        return dlg.GetResultCode();
    }
    // The cast result is dereferenced, so m has to be a CIPCfgDlg. Steps registered for kIpCfg
    // meet this, since they run only on that template.
    static CIPCfgDlg& Of(QWidget* m) { return *dynamic_cast<CIPCfgDlg*>(optest::Dlg(m)); }
    // Four parts separated by dots, any of which may be empty: "..." blanks the whole field and
    // ".168.1.5" only its first part.
    static void SetAddress(QWidget* m, UINT id, const std::wstring& dotted) { Item(m, id)->SetWindowText(dotted); }
};

// ---- the first-octet rule of the IP address field ----

// A window with the IP address field and a gateway field, as the dialog has them.
class AddressHostWindow : public CWnd {
public:
    AddressHostWindow() {
        AttachWidget(new QWidget, nullptr, 0, 0);
        Widget()->resize(300, 80);
        // Both controls have the same class, kind and style and differ only in id and position,
        // yet only the one with kAddr follows the first-octet rule.
        address.CreateControl({kAddr, res::DlgKind::IpAddress, 5, 5, 125, 12, L"", WS_VISIBLE | WS_TABSTOP}, this);
        gateway.CreateControl({kGateway, res::DlgKind::IpAddress, 5, 25, 125, 12, L"", WS_VISIBLE | WS_TABSTOP}, this);
        Widget()->show();
    }
    // The body runs before the members are destroyed, so the window goes while both control
    // objects still exist.
    ~AddressHostWindow() override { delete Widget(); }
    ovCIPAddressCtrl address;
    ovCIPAddressCtrl gateway;
};

// Part 0 is the first number of the address and part 3 the last; the index has to stay within the
// four edit fields.
QLineEdit* Part(CWnd& ctrl, int i) { return ctrl.Widget()->findChildren<QLineEdit*>().at(i); }
// Replaces part i as a user does: select it, then type (empty: delete it).
void TypeInto(CWnd& ctrl, int i, const QString& keys) {
    QLineEdit* part = Part(ctrl, i);
    part->setFocus();
    part->selectAll();
    if (keys.isEmpty()) QTest::keyClick(part, Qt::Key_Delete);
    // Keys arrive one at a time, so the field sees each intermediate number. Typing 250 passes
    // through 2 and 25, both valid, and only the third key brings the warning.
    for (QChar c : keys) QTest::keyClick(part, c.toLatin1());
}

struct OctetCase {
    std::string name;
    std::wstring before;
    // Chooses the field that is filled and typed into: the gateway when true, else the IP address.
    bool gateway;
    int part;
    QString typed;
    std::vector<Shown> warnings;
    std::wstring after;
};

TEST_F(IpConfig, TheIpAddressFieldKeepsItsFirstNumberWithin1To223AfterTwoChanges) {
    // Numbers above the range are pulled to 223 and a 0 is raised to 1. A blank first part is left
    // alone beside 168, but counts as 0 and becomes 1 when the second part is 0.
    const OctetCase cases[] = {
        {"250 becomes 223", L"10.1.2.3", false, 0, "250", {{kWarning, Entry(250), 0}}, L"223.1.2.3"},
        {"0 becomes 1", L"10.1.2.3", false, 0, "0", {{kWarning, Entry(0), 0}}, L"1.1.2.3"},
        {"223 passes", L"10.1.2.3", false, 0, "223", {}, L"223.1.2.3"},
        {"blank first part beside 168", L"10.168.1.1", false, 0, "", {}, L".168.1.1"},
        {"a 0 behind a blank first part", L".0.1.1", false, 1, "0", {{kWarning, Entry(0), 0}}, L"1.0.1.1"},
        {"the gateway has no rule", L"10.1.2.3", true, 0, "0", {}, L"0.1.2.3"},
    };
    for (const OctetCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddressHostWindow host;
        ovCIPAddressCtrl& field = c.gateway ? host.gateway : host.address;
        std::vector<Shown> warnings;
        ModalScript script;
        // One step for each expected warning, queued before the typing because the box opens while
        // a key is being handled. A case without warnings has no steps, so its script counts as
        // done from the start.
        for (size_t i = 0; i < c.warnings.size(); ++i) script.Then(optest::kWarnBox, ReadBox(warnings, "ipcfg_octet_" + SafeName(c.name)));
        // The dialog's two fills: never tested, even when out of range.
        field.SetAddress(0, 1, 2, 3);
        field.SetAddress(224, 9, 9, 9);
        // Shows that fills by the program count as changes. In the gateway case both fills went to
        // the other field, so the address field's counter stays at 0.
        EXPECT_EQ(host.address.GetChangeCount(), c.gateway ? 0 : 2);
        field.SetWindowText(c.before);
        TypeInto(field, c.part, c.typed);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(field.GetWindowText().str(), c.after);
    }
}

TEST_F(IpConfig, ClearingTheWholeAddressWarnsOfNothing) {
    AddressHostWindow host;
    // Uses up the two untested changes, so the rule is active for everything that follows.
    host.address.SetAddress(0, 0, 0, 0);
    host.address.SetAddress(0, 0, 0, 0);
    host.address.SetWindowText(L"10.1.2.3");
    // Goes from the last part to the first, so the first number stays at 10 until the final key
    // and the field is then wholly blank: 10.1.2. then 10.1.. then 10... and at last only the
    // dots.
    for (int i = 3; i >= 0; --i) TypeInto(host.address, i, "");
    // Gives a box that was merely queued the time to open before the check that none did.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(host.address.IsBlank());
}

// ---- the address checks ----

struct CheckCase {
    std::string name;
    // The TLVs the device reports; they decide which of the three addresses are tested at all.
    std::vector<odp_type_t> tlvs;
    DWORD dhcp;
    std::wstring address, mask, gateway;
    std::vector<Shown> warnings;  // empty: Apply ends the dialog
};

// Makes a failing case appear by its name instead of as a dump of its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

std::vector<CheckCase> CheckCases() {
    // Each list leaves out the TLV it is named for, 8 or 9, and also 22, 24 and 34, which the
    // address checks do not need.
    const std::vector<odp_type_t> noMask{6, 7, 9, 10, 11}, noGateway{6, 7, 8, 10, 11};
    return {
        {"valid", kAll, 0, L"192.168.1.5", L"255.255.255.0", L"192.168.1.1", {}},
        {"network part 0", kAll, 0, L"0.0.0.5", L"255.255.255.0", L"", {{kWarning, k7214, 2}}},
        {"mask 0.0.0.0", kAll, 0, L"192.168.1.5", L"0.0.0.0", L"", {{kWarning, k7214, 2}}},
        {"mask not contiguous", kAll, 0, L"192.168.1.5", L"255.0.255.0", L"", {{kWarning, k7215, 0}}},
        {"host part 0", kAll, 0, L"192.168.1.0", L"255.255.255.0", L"", {{kWarning, k7216, 2}}},
        {"gateway elsewhere", kAll, 0, L"192.168.1.5", L"255.255.255.0", L"10.0.0.1", {{kWarning, k7212, 0}}},
        {"gateway blank", kAll, 0, L"192.168.1.5", L"255.255.255.0", L"...", {}},
        {"gateway 0.0.0.0", kAll, 0, L"192.168.1.5", L"255.255.255.0", L"0.0.0.0", {}},
        {"blank first part reads 0", kAll, 0, L".168.1.5", L"255.255.255.0", L"", {{kWarning, Entry(0), 0}}},
        {"first part 224", kAll, 0, L"224.1.1.5", L"255.255.255.0", L"", {{kWarning, Entry(224), 0}}},
        {"all blank", kAll, 0, L"...", L"255.255.255.0", L"", {{kWarning, k7214, 2}}},
        {"DHCP tests nothing", kAll, 1, L"...", L"0.0.0.0", L"10.0.0.1", {}},
        {"without TLV 8 the address is not tested", noMask, 0, L".168.1.0", L"255.0.255.0", L"10.0.0.1", {}},
        {"without TLV 9 the gateway is not tested", noGateway, 0, L"192.168.1.5", L"255.255.255.0", L"10.0.0.1", {}},
        {"with TLV 8 alone the mask is tested", {6, 8, 9}, 0, L"...", L"255.0.255.0", L"", {{kWarning, k7215, 0}}},
    };
}

// IpConfig is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class AddressChecks : public IpConfig, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(AddressChecks, StopApplyAtTheFirstFailure) {
    const CheckCase& c = GetParam();
    ovDevice* d = Device(c.tlvs, c.dhcp);
    CIPCfgDlg dlg;
    std::vector<Shown> warnings;
    ModalScript script;
    script.Then(kIpCfg, [&](QWidget* m) {
        // Has to come first: Apply does nothing before the refresh, and the values typed below
        // replace those it shows.
        Of(m).RefreshFromDevice();
        SetAddress(m, kAddr, c.address);
        SetAddress(m, kMask, c.mask);
        SetAddress(m, kGateway, c.gateway);
        optest::Click(m, IDOK);
    });
    if (!c.warnings.empty()) {
        script.Then(optest::kWarnBox, ReadBox(warnings, "ipcfg_check_" + SafeName(c.name)));
        // After the warning is dismissed the dialog is the active modal window again. This step
        // proves that it stayed open, then ends it, which is why a refused case returns the cancel
        // result.
        script.Then(kIpCfg, [&](QWidget* m) {
            EXPECT_EQ(ItemText(m, kAddr), c.address == L"..." ? L"..." : c.address) << "kept as typed";
            optest::Click(m, IDCANCEL);
        });
    }
    const int result = Run(dlg, d, script);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(result, c.warnings.empty() ? CIPCfgDlg::RESULT_APPLY : CIPCfgDlg::RESULT_CANCEL);
    EXPECT_EQ(d->GetPassword(), L"saved-pw") << "written before the checks, and the same";
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressChecks, ::testing::ValuesIn(CheckCases()),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return SafeName(i.param.name); });

// ---- Apply and Apply & Save ----

struct ApplyCase {
    std::string name;
    std::vector<odp_type_t> tlvs;
    DWORD dhcp;
    // IDOK for Apply, which ends with result 1, or kApplySave, which ends with 6.
    UINT button;
    DWORD saveBefore;
    // The groups marked for sending, as one bit for each group.
    IpCfgChangeMask mask;
    DWORD saveAfter;
    int result;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

// Bits of the mask as the cases bear them out: 0x01 the mode, 0x02 the address, 0x04 the mask,
// 0x38 gateway and DNS servers together, 0x40 the system name, 0x80 the location. DHCP drops the
// five address bits, so 0x40FF less 0x3E gives 0x40C1. A device with TLVs 7, 8 and 22 gets 0x02 +
// 0x04 + 0x40 and the 0x4000 that is set whenever some group is supported, together 0x4046.
std::vector<ApplyCase> ApplyCases() {
    // Plain Apply turns SAVEMODE_NONE into SAVEMODE_APPLY but keeps an unsaved state, including a
    // save already under way. Apply & Save adds the saving to either state.
    return {
        {"apply static", kAll, 0, IDOK, SAVEMODE_NONE, 0x40FF, SAVEMODE_APPLY, 1},
        {"apply and save", kAll, 0, kApplySave, SAVEMODE_NONE, 0x40FF, SAVEMODE_APPLY_SAVE, 6},
        {"apply and save while unsaved", kAll, 0, kApplySave, SAVEMODE_UNSAVED, 0x40FF, SAVEMODE_UNSAVED_APPLY_SAVE, 6},
        {"apply while unsaved", kAll, 0, IDOK, SAVEMODE_UNSAVED, 0x40FF, SAVEMODE_UNSAVED, 1},
        {"apply while unsaved and saving", kAll, 0, IDOK, SAVEMODE_UNSAVED_APPLY_SAVE, 0x40FF, SAVEMODE_UNSAVED_APPLY_SAVE, 1},
        {"DHCP sends the mode and the names", kAll, 1, IDOK, SAVEMODE_NONE, 0x40C1, SAVEMODE_APPLY, 1},
        {"DHCP setting 2 marks no mode", kAll, 2, IDOK, SAVEMODE_NONE, 0x40FE, SAVEMODE_APPLY, 1},
        {"TLV 7 without 8", {6, 7, 9, 10, 11, 22, 24}, 0, IDOK, SAVEMODE_NONE, 0x40FB, SAVEMODE_APPLY, 1},
        {"without TLV 6", {7, 8, 22, 34}, 0, kApplySave, SAVEMODE_NONE, 0x4046, SAVEMODE_APPLY_SAVE, 6},
        {"no group supported", {}, 0, IDOK, SAVEMODE_NONE, 0, SAVEMODE_APPLY, 1},
    };
}

class Applying : public IpConfig, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(Applying, MarksEverySupportedGroupAndTheSaveMode) {
    const ApplyCase& c = GetParam();
    ovDevice* d = Device(c.tlvs, c.dhcp);
    // Set before the dialog opens, since the new save mode is derived from the one the device
    // already has.
    d->SetSaveMode(c.saveBefore);
    CIPCfgDlg dlg;
    ModalScript script;
    script.Then(kIpCfg, [&](QWidget* m) {
        Of(m).RefreshFromDevice();
        optest::Click(m, c.button);
    });
    EXPECT_EQ(Run(dlg, d, script), c.result);
    EXPECT_EQ(dlg.GetChangeMask(), c.mask) << std::hex << dlg.GetChangeMask();
    EXPECT_EQ(d->GetSaveMode(), c.saveAfter);
    // Setting 2 is neither of the two modes the list offers. It survives Apply unchanged, which
    // fits its mask 0x40FE without the mode bit.
    EXPECT_EQ(d->GetDhcpSetting(), c.dhcp) << "the mode chosen, or the device's own without a choice";
    EXPECT_TRUE(d->IsBusy()) << "the set steps take it from here";
    // Cancel posts this message and clears the busy mark; Apply must do neither, or the device
    // would be released before its new values are sent.
    EXPECT_TRUE(window.Posted(WM_UPDATE_CHECK).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Applying, ::testing::ValuesIn(ApplyCases()),
                         [](const ::testing::TestParamInfo<ApplyCase>& i) { return SafeName(i.param.name); });

TEST_F(IpConfig, ApplyWritesTheFieldsInNetworkOrderWithABlankFieldAsZero) {
    ovDevice* d = Device();
    CIPCfgDlg dlg;
    ModalScript script;
    script.Then(kIpCfg, [&](QWidget* m) {
        Of(m).RefreshFromDevice();
        SetAddress(m, kAddr, L"10.20.30.40");
        SetAddress(m, kMask, L"255.255.0.0");
        SetAddress(m, kGateway, L"10.20.0.1");
        SetAddress(m, kDns1, L"1.1.1.1");
        SetAddress(m, kDns2, L"...");
        optest::SetText(m, kSysName, L"B\u00fcro 2");
        optest::SetText(m, kLocation, L"");
        optest::SetText(m, kPassword, L"new-secret");
        QComboBox* mode = qobject_cast<QComboBox*>(Item(m, kMode)->Widget());
        EXPECT_EQ(mode->count(), 2);
        EXPECT_EQ(mode->itemText(0), QStringLiteral("Static IP"));
        EXPECT_EQ(mode->itemText(1), QStringLiteral("DHCP"));
        guitest::Shot(m, "ipcfg_typed");
        optest::Click(m, IDOK);
    });
    EXPECT_EQ(Run(dlg, d, script), 1);
    EXPECT_EQ(d->GetIPv4Address(), Ip(10, 20, 30, 40));
    EXPECT_EQ(d->GetNetmask(), Ip(255, 255, 0, 0));
    EXPECT_EQ(d->GetGateway(), Ip(10, 20, 0, 1));
    EXPECT_EQ(d->GetDns1(), Ip(1, 1, 1, 1));
    EXPECT_EQ(d->GetDns2(), 0u);
    EXPECT_EQ(d->GetSystemName(), L"B\u00fcro 2");
    EXPECT_EQ(d->GetLocation(), L"");
    EXPECT_EQ(d->GetPassword(), L"new-secret");
    // Apply stores the typed password in both places, as the saved one and as the new one.
    EXPECT_EQ(d->GetNewPassword(), L"new-secret");
}

TEST_F(IpConfig, ALongerNameFromTheDeviceIsKeptButNotMadeByTheUser) {
    struct Case {
        UINT field;
        std::string text;  // the device's
        std::wstring message;
    };
    const Case cases[] = {
        {kSysName, std::string(70, 'n'), L"System Name length must be no longer than 64"},
        {kLocation, std::string(40, 'l'), L"Location length must be no longer than 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        devices.clear();
        // Each case runs twice. Untouched, the overlong text of the device passes Apply; once
        // edited, the same field is held to its limit and Apply is refused.
        for (const bool edit : {false, true}) {
            ovDevice* d = Device();
            if (c.field == kSysName) d->SetSystemName(c.text);
            else d->SetLocation(c.text);
            const DWORD addressBefore = d->GetIPv4Address();
            CIPCfgDlg dlg;
            std::vector<Shown> warnings;
            ModalScript script;
            script.Then(kIpCfg, [&](QWidget* m) {
                Of(m).RefreshFromDevice();
                EXPECT_EQ(ItemText(m, c.field).size(), c.text.size()) << "the program's text is not cut";
                // A valid change elsewhere in the dialog, used at the end to see whether a refusal
                // keeps the other fields out of the record too.
                SetAddress(m, kAddr, L"192.168.1.99");
                if (edit) {
                    QLineEdit* field = optest::Edit(m, c.field);
                    field->setFocus();
                    // Moves the cursor to the end without selecting, so Backspace removes one
                    // character and not the whole text.
                    field->end(false);
                    QTest::keyClick(field, Qt::Key_Backspace);
                    QTest::keyClick(field, Qt::Key_A);
                    // For the system name, 70 characters become 69 by Backspace. The typed letter
                    // is then refused because 69 is still above the limit of 64.
                    EXPECT_EQ(field->text().size(), static_cast<int>(c.text.size()) - 1) << "shorter, but nothing added";
                }
                optest::Click(m, IDOK);
            });
            if (edit) {
                // Queued only for the edited run, as the untouched one shows no box. An empty
                // picture name skips the picture for the location.
                script.Then(optest::kWarnBox, ReadBox(warnings, c.field == kSysName ? "ipcfg_warn_7223" : ""));
                script.Then(kIpCfg, [](QWidget* m) { optest::Click(m, IDCANCEL); });
            }
            EXPECT_EQ(Run(dlg, d, script), edit ? 2 : 1);
            // Holds in both runs: the accepted one writes the full text back uncut, the refused
            // one writes nothing.
            EXPECT_EQ(c.field == kSysName ? d->GetSystemName() : d->GetLocation(), text::FromLatin1(c.text));
            const std::vector<Shown> expected = edit ? std::vector<Shown>{{kWarning, c.message, 0}} : std::vector<Shown>{};
            EXPECT_EQ(warnings, expected);
            // A refused name leaves the typed address out of the record too.
            EXPECT_EQ(d->GetIPv4Address(), edit ? addressBefore : Ip(192, 168, 1, 99));
        }
    }
}

TEST_F(IpConfig, TheNameFieldsStopAtTheirLimitsWhenTyped) {
    ovDevice* d = Device();
    // Both names start empty so that the counts below measure typing alone. The password keeps its
    // 8 saved characters, hence 300 + 8.
    d->SetSystemName(std::string_view(""));
    d->SetLocation(std::string_view(""));
    CIPCfgDlg dlg;
    ModalScript script;
    script.Then(kIpCfg, [&](QWidget* m) {
        Of(m).RefreshFromDevice();
        QTest::keyClicks(optest::Edit(m, kSysName), QString(70, QLatin1Char('s')));
        QTest::keyClicks(optest::Edit(m, kLocation), QString(40, QLatin1Char('l')));
        QTest::keyClicks(optest::Edit(m, kPassword), QString(300, QLatin1Char('p')));
        EXPECT_EQ(optest::Edit(m, kSysName)->text().size(), 64);
        EXPECT_EQ(optest::Edit(m, kLocation)->text().size(), 32);
        EXPECT_EQ(optest::Edit(m, kPassword)->text().size(), 300 + 8) << "no limit, after the saved password";
        EXPECT_EQ(optest::Edit(m, kPassword)->echoMode(), QLineEdit::Password);
        optest::Click(m, IDOK);
    });
    EXPECT_EQ(Run(dlg, d, script), 1);
    // A name of exactly 64 characters is accepted and stored whole, so the limit itself is still
    // valid.
    EXPECT_EQ(d->GetSystemName(), std::wstring(64, L's'));
}

TEST_F(IpConfig, PasswordsAndTextsMustSuitTheDevice) {
    struct Case {
        std::string name;
        UINT field;
        std::wstring text;
        std::vector<Shown> warnings;
    };
    const std::wstring bad = L"Invalid character";
    // The password needs a length of at least 4, and letters count: "abcd" passes. Characters have
    // to fit in 8 bits, so U+00FC in a name passes while U+03A9 and the two location characters
    // are refused. The box title names the field at fault.
    const Case cases[] = {
        {"password of 3", kPassword, L"abc", {{L"Invalid password", L"Password must include at least 4 digits.", 0}}},
        {"password of 4", kPassword, L"abcd", {}},
        {"password beyond 8 bits", kPassword, L"pw\u03a9d", {{L"Invalid password", bad, 0}}},
        {"name in Latin-1", kSysName, L"B\u00fcro", {}},
        {"name beyond 8 bits", kSysName, L"\u03a9mega", {{L"System Name", bad, 0}}},
        {"location beyond 8 bits", kLocation, L"\u6771\u4eac", {{L"Location", bad, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices.clear();
        window.log.clear();
        ovDevice* d = Device();
        CIPCfgDlg dlg;
        std::vector<Shown> warnings;
        ModalScript script;
        const DWORD addressBefore = d->GetIPv4Address();
        script.Then(kIpCfg, [&](QWidget* m) {
            Of(m).RefreshFromDevice();
            // Typed in each case beside the tested text, to show that a refused text keeps the
            // valid address out of the record as well.
            SetAddress(m, kAddr, L"192.168.1.77");
            optest::SetText(m, c.field, c.text);
            optest::Click(m, IDOK);
        });
        if (!c.warnings.empty()) {
            script.Then(optest::kWarnBox, ReadBox(warnings, "ipcfg_warn_" + SafeName(c.name)));
            script.Then(kIpCfg, [&](QWidget* m) {
                EXPECT_EQ(optest::Edit(m, c.field)->text().toStdWString(), c.text) << "kept as typed";
                optest::Click(m, IDCANCEL);
            });
        }
        EXPECT_EQ(Run(dlg, d, script), c.warnings.empty() ? 1 : 2);
        EXPECT_EQ(warnings, c.warnings);
        const bool taken = c.warnings.empty();
        // The record should hold the typed text only when this was the field and Apply took it;
        // otherwise it keeps the value that Device() gave it.
        EXPECT_EQ(d->GetPassword(), c.field == kPassword && taken ? c.text : L"saved-pw");
        EXPECT_EQ(d->GetSystemName(), c.field == kSysName && taken ? c.text : L"ap-lobby");
        // The same for all cases, because the only one that types a location is refused.
        EXPECT_EQ(d->GetLocation(), L"floor 1");
        EXPECT_EQ(d->GetIPv4Address(), taken ? Ip(192, 168, 1, 77) : addressBefore) << "a refusal changes no value";
    }
}

// ---- waiting for the device's values ----

TEST_F(IpConfig, TheGateHoldsEveryButtonUntilTheRefresh) {
    ovDevice* d = Device();
    CIPCfgDlg dlg;
    ModalScript script;
    script.Then(kIpCfg, [&](QWidget* m) {
        CIPCfgDlg& self = Of(m);
        EXPECT_EQ(m->cursor().shape(), Qt::WaitCursor);
        guitest::Shot(m, "ipcfg_waiting");
        // While the device is still being read, the three buttons, Escape, the close box and a
        // direct Cancel all have to leave the dialog open.
        for (UINT id : {UINT(IDCANCEL), UINT(IDOK), kApplySave}) optest::Click(m, id);
        QTest::keyClick(m, Qt::Key_Escape);
        m->close();
        self.Cancel();
        // The address fields take no typing while waiting: the counter sees only the fills.
        QLineEdit* part = Part(*Item(m, kAddr), 0);
        part->setFocus();
        part->selectAll();
        QTest::keyClicks(part, QStringLiteral("77"));
        // The device's address is shown even before the refresh, and the keys typed into its first
        // part have not changed it.
        EXPECT_EQ(ItemText(m, kAddr), L"192.168.1.5");
        EXPECT_TRUE(m->isVisible()) << "nothing closed the dialog";
        // None of the refused attempts may have told the main window anything.
        EXPECT_TRUE(window.log.empty());
        // Opens the gate: the cursor returns to the arrow and the same Cancel button now works.
        self.RefreshFromDevice();
        EXPECT_EQ(m->cursor().shape(), Qt::ArrowCursor);
        optest::Click(m, IDCANCEL);
    });
    EXPECT_EQ(Run(dlg, d, script), CIPCfgDlg::RESULT_CANCEL);
    EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), std::vector<ovDevice*>{d});
    // Together with the line above this means one message in all, although closing was tried
    // several times before the refresh.
    EXPECT_EQ(window.log.size(), 1u);
    EXPECT_FALSE(d->IsBusy());
    // Cancelling hands the device back: no longer busy, and marked alive.
    EXPECT_TRUE(d->IsMarkedAlive());
}

TEST_F(IpConfig, ReadingThatEndsWithoutValuesLeavesTheDialogClosable) {
    struct Case {
        std::string name;
        std::function<void(QWidget*)> close;
    };
    const Case cases[] = {
        {"Cancel", [](QWidget* m) { optest::Click(m, IDCANCEL); }},
        {"Esc", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }},
        {"close box", [](QWidget* m) { m->close(); }},
        {"the no-response ending", [](QWidget* m) { Of(m).Cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives a single case, so it is emptied to let the check at the end expect
        // exactly one message.
        window.log.clear();
        ovDevice* d = Device();
        CIPCfgDlg dlg;
        ModalScript script;
        script.Then(kIpCfg, [&](QWidget* m) {
            optest::Click(m, IDOK);
            // The reading gave up and let the device go.
            d->MarkAlive();
            // Closing depends on the busy mark and Apply on the refresh. With the mark gone and no
            // refresh made, Cancel works while Apply stays without effect.
            d->ClearBusy();
            optest::Click(m, IDOK);
            EXPECT_TRUE(m->isVisible()) << "Apply still waits for the values";
            // Each way of closing has to give the same cancel result and the same single message.
            c.close(m);
        });
        EXPECT_EQ(Run(dlg, d, script), CIPCfgDlg::RESULT_CANCEL);
        EXPECT_EQ(window.Posted(WM_UPDATE_CHECK), std::vector<ovDevice*>{d});
    }
}

TEST_F(IpConfig, OpensAtItsSizeWithTheLayoutAndTheDevicesValues) {
    struct Case {
        std::string name;
        DWORD dhcp;
    };
    // The second case differs only in the mode, which must disable the five addresses without
    // moving or emptying anything.
    for (const Case& c : {Case{"static", 0}, Case{"dhcp", 1}}) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Device(kAll, c.dhcp);
        CIPCfgDlg dlg;
        ModalScript script;
        script.Then(kIpCfg, [&](QWidget* m) {
            Of(m).RefreshFromDevice();
            CRect outer, client;
            optest::Dlg(m)->GetWindowRect(&outer);
            optest::Dlg(m)->GetClientRect(&client);
            EXPECT_EQ(outer.Width(), 485);
            EXPECT_EQ(outer.Height(), 611);
            EXPECT_EQ(optest::Dlg(m)->GetWindowText().str(), L"IP Configuration");
            // Gives a control's rectangle in the dialog's client coordinates; GetWindowRect alone
            // would depend on where the dialog stands on the screen.
            auto at = [&](UINT id) {
                CRect rc;
                Item(m, id)->GetWindowRect(&rc);
                optest::Dlg(m)->ScreenToClient(&rc);
                return rc;
            };
            EXPECT_EQ(at(4036), CRect(25, 74, 442, 294));
            EXPECT_EQ(at(kAddr), CRect(160, 128, 379, 151));
            EXPECT_EQ(at(kDns2), CRect(160, 256, 379, 279));
            EXPECT_EQ(at(kPassword), CRect(40, 456, 379, 479));
            const int w = client.Width(), h = client.Height();
            // This button is placed from the bottom right corner of the client area, 116 wide and
            // 27 high, while the fields above are compared with fixed positions from the top left.
            EXPECT_EQ(at(kApplySave), CRect(w - 341, h - 40, w - 225, h - 13));
            EXPECT_EQ(ItemText(m, kApplySave), L"Apply & Save");
            EXPECT_EQ(ItemText(m, IDOK), L"Apply");
            EXPECT_EQ(ItemText(m, kAddr), L"192.168.1.5");
            EXPECT_EQ(ItemText(m, kSysName), L"ap-lobby");
            EXPECT_EQ(optest::Edit(m, kPassword)->text().toStdWString(), L"saved-pw");
            for (UINT id : {kAddr, kMask, kGateway, kDns1, kDns2})
                EXPECT_EQ(Item(m, id)->IsWindowEnabled() != FALSE, c.dhcp == 0) << id;
            guitest::Shot(m, "ipcfg_filled_" + c.name);
            optest::Click(m, IDCANCEL);
        });
        Run(dlg, d, script);
        // Done after Run, because the dialog works on the device until it has closed. The next
        // case then starts with an empty list.
        devices.clear();
    }
}

TEST_F(IpConfig, FieldsAreEnabledByTheirTlvsAndTheMode) {
    struct Case {
        std::string name;
        std::vector<odp_type_t> tlvs;
        DWORD dhcp;
        std::vector<bool> opened;     // mode list, address, mask, gateway, DNS 1, DNS 2, name, location
        std::vector<bool> afterDhcp;  // the five addresses after choosing DHCP, then Static IP again
        bool saveShown;
    };
    // In the second case the address opens disabled although TLV 7 is there, because TLV 8 is
    // missing; after a change to DHCP and back, TLV 7 alone enables it. In the last case DHCP
    // keeps the addresses closed, and with no mode TLV the user cannot change that.
    const Case cases[] = {
        {"all", kAll, 0, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, true},
        {"TLV 7 without 8", {6, 7, 9, 22}, 0, {1, 0, 0, 1, 0, 0, 1, 0}, {1, 0, 1, 0, 0}, false},
        {"DHCP setting 2 keeps the enabling by TLV", {6, 7, 8, 9, 10, 11}, 2, {1, 1, 1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 1}, false},
        {"no mode TLV", {7, 8, 24, 34}, 1, {0, 0, 0, 0, 0, 0, 0, 1}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovDevice* d = Device(c.tlvs, c.dhcp);
        CIPCfgDlg dlg;
        ModalScript script;
        script.Then(kIpCfg, [&](QWidget* m) {
            Of(m).RefreshFromDevice();
            const UINT ids[] = {kMode, kAddr, kMask, kGateway, kDns1, kDns2, kSysName, kLocation};
            // The order of ids has to match that of opened: the mode list first, then the five
            // addresses, then the two names.
            for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Item(m, ids[i])->IsWindowEnabled() != FALSE, c.opened[i]) << ids[i];
            EXPECT_EQ(Item(m, kApplySave)->IsWindowVisible() != FALSE, c.saveShown);
            // An empty list marks the case whose mode list is disabled, where no mode can be
            // chosen.
            if (!c.afterDhcp.empty()) {
                QComboBox* mode = qobject_cast<QComboBox*>(Item(m, kMode)->Widget());
                mode->setFocus();
                // Gives the Down key a known start even where the device's setting is 2; the key
                // then makes the choice as a user would.
                mode->setCurrentIndex(0);
                QTest::keyClick(mode, Qt::Key_Down);
                EXPECT_EQ(mode->currentIndex(), 1);
                // DHCP disables the five addresses whatever TLVs the device reports. Index 0, the
                // mode list, is left out.
                for (size_t i = 1; i <= 5; ++i) EXPECT_FALSE(Item(m, ids[i])->IsWindowEnabled()) << ids[i];
                QTest::keyClick(mode, Qt::Key_Up);
                // Index i - 1, because afterDhcp begins with the address and has no entry for the
                // mode list.
                for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(Item(m, ids[i])->IsWindowEnabled() != FALSE, c.afterDhcp[i - 1]) << ids[i];
            }
            optest::Click(m, IDCANCEL);
        });
        Run(dlg, d, script);
        devices.clear();
    }
}

}  // namespace
