// The settings dialog and the initial-setup dialog: minutes, adapter positions, the language
// list with its Add / Remove refresh, "Clear Now" beside the core's threads, "Check" against
// nginx on loopback, and the window sizes at four screen DPIs.
#include "app/CSettinDlg.h"
#include "app/CStartDlg.h"
#include "app/CTULExecApp.h"
#include "app/FwCatalog.h"
#include "core/device/ovDevice.h"
#include "core/runtime/ovCoreFactory.h"
#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/web/TestSiteConfig.h"
#include "tests/fixtures/web/TestWebServer.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LangFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Builds the text of a language file: a section header, the display-name line, then more as given,
// which must bring its own CRLF line ends. Lang(L"de-DE", L"Deutsch") gives
// "[de-DE]\r\nIDS_LANGUAGE_NAME=Deutsch\r\n".
std::wstring Lang(const std::wstring& name, const std::wstring& display, const std::wstring& more = L"") {
    return L"[" + name + L"]\r\nIDS_LANGUAGE_NAME=" + display + L"\r\n" + more;
}

// A data folder, a registry of the test's own, the settings loaded and the language table.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        // Set before the app object exists, so that its construction and LoadSettings already see
        // the test's own registry.
        setenv("TUL_REGISTRY_ROOT", (m_folder.Root() / "registry").c_str(), 1);
        m_app = std::make_unique<CTULExecApp>();
        m_app->LoadSettings();
    }
    void TearDown() override {
        // The language helper's callback holds a raw pointer to the app, so the helper has to go
        // first.
        m_lang.reset();
        m_app.reset();
        unsetenv("TUL_REGISTRY_ROOT");
        // Ends an override made by a DPI test, which would otherwise carry over into the next
        // test.
        AfxSetDpiOverride(0);
    }
    // Called by each test after it has installed its files. The callback asks the app for its
    // section at the time of the call, so a section stored later is seen without building the
    // helper again.
    void LoadLanguages() {
        m_lang = std::make_unique<CLangHelper>([app = m_app.get()] { return app->GetSection(); });
    }
    // Runs the settings dialog; act works on it from inside its modal loop.
    INT_PTR RunSettings(CSettinDlg& dlg, const std::function<void(CWnd*, QWidget*)>& act) {
        // The checks sit inside act, so a dialog that returned without running it would pass with
        // nothing tested; this flag turns that into a failure. The hook is registered before
        // DoModal because DoModal blocks until the dialog closes.
        bool ran = false;
        guitest::WhenModal([&](QWidget* modal) {
            ran = true;
            act(CWnd::FromWidget(modal), modal);
        });
        const INT_PTR result = dlg.DoModal();
        EXPECT_TRUE(ran);
        return result;
    }

    guitest::LangFolder m_folder;
    std::unique_ptr<CTULExecApp> m_app;
    std::unique_ptr<CLangHelper> m_lang;
};

// The id must belong to a combo box: qobject_cast gives null for a widget of another type.
QComboBox* Combo(CWnd* dlg, int id) { return qobject_cast<QComboBox*>(dlg->GetDlgItem(id)->Widget()); }

struct Item {
    std::wstring text;
    std::uintptr_t data;  // 2: a language position
    bool operator==(const Item&) const = default;
};

// Lets gtest print a readable item, such as "Deutsch/2", when a list comparison fails.
std::ostream& operator<<(std::ostream& os, const Item& i) { return os << text::ToUtf8(i.text) << "/" << i.data; }

// Stands in for the item data of an installed language, which is a POSITION handle and so has no
// value a test could write down beforehand.
constexpr std::uintptr_t kLanguage = 2;

// Reads the language combo in display order. Data 1 (built-in English) and 16 (Add / Remove) are
// kept and anything else becomes kLanguage, so whole lists can be compared with ==. A dead handle
// would look the same as a live one here; the re-import test checks the handles themselves.
std::vector<Item> Items(CWnd* dlg) {
    auto* combo = static_cast<CComboBox*>(dlg->GetDlgItem(4070));
    std::vector<Item> items;
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        const std::uintptr_t data = combo->GetItemData(i);
        items.push_back({text.str(), data == 1 || data == 16 ? data : kLanguage});
    }
    return items;
}

std::wstring Selected(CWnd* dlg) { return Combo(dlg, 4070)->currentText().toStdWString(); }

// Picks a language item as the user does.
void Choose(CWnd* dlg, const std::wstring& text) {
    QComboBox* combo = Combo(dlg, 4070);
    const int index = combo->findText(QString::fromStdWString(text));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(index, 0) << text::ToUtf8(text);
    combo->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is raised by hand. If the choice opens a modal box, this line returns only after that
    // box has closed.
    Q_EMIT combo->activated(index);
}

// Takes the message of the next box and closes it.
void ReadNextBox(std::wstring* message) {
    // Only registers the hook and returns, so call this before the action that opens the box. The
    // string behind message must live until the box has been closed.
    guitest::WhenModal([message](QWidget* box) {
        // The box's text is taken from control 4094 where there is one, and from 4096 otherwise.
        CWnd* b = CWnd::FromWidget(box);
        *message = b->GetDlgItem(4094) ? b->GetDlgItem(4094)->GetWindowText().str() : b->GetDlgItem(4096)->GetWindowText().str();
        guitest::Shot(box, "settings_box");
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// One round through the minutes field. The typed value "-" means leave the field alone, which
// keeps the empty string free to be a real input; handedBack is compared only when accepted is
// true.
struct MinutesCase {
    std::string name;
    DWORD stored;
    std::wstring typed;  // empty with typed == L"-": keep what the dialog shows
    std::wstring shown;
    bool accepted;
    DWORD handedBack;
};

class Minutes : public SettingsFixture, public ::testing::WithParamInterface<MinutesCase> {};

// An accepted value closes the dialog with IDOK and is handed back. A refused one brings up the
// error box, after which the dialog must still be open with the text untouched; Escape then ends
// it, which is why the result is IDCANCEL.
TEST_P(Minutes, OnlyOneToSixtyCloseTheDialog) {
    const MinutesCase& c = GetParam();
    LoadLanguages();
    CSettinDlg dlg;
    dlg.SetMinLocator(c.stored);
    std::wstring error;
    const INT_PTR result = RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        CWnd* field = d->GetDlgItem(4072);
        EXPECT_EQ(field->GetWindowText().str(), c.shown);
        if (c.typed != L"-") field->SetWindowText(c.typed);
        // Has to come before the click: the box opens inside the click handler, and mouseClick
        // returns only once the box is gone.
        if (!c.accepted) ReadNextBox(&error);
        QTest::mouseClick(d->GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
        if (!c.accepted) {
            EXPECT_TRUE(modal->isVisible());
            EXPECT_EQ(field->GetWindowText().str(), c.typed == L"-" ? c.shown : c.typed);
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
    EXPECT_EQ(error, c.accepted ? L"" : L"The number of Locator LED timer should be 1~60.");
    if (c.accepted) {
        EXPECT_EQ(dlg.GetMinLocator(), c.handedBack);
    }
}

// The value 4294967301 is 2^32 + 5, so a parser that cut it to 32 bits would see 5 and accept it;
// it must be refused. "15abc" counts as 15. A stored 0 is shown as 30, while a stored 75 is shown
// as it is and refused only on OK.
INSTANTIATE_TEST_SUITE_P(Texts, Minutes,
                         ::testing::Values(MinutesCase{"sixty", 30, L"60", L"30", true, 60},
                                           MinutesCase{"sixty_one", 30, L"61", L"30", false, 0},
                                           MinutesCase{"zero", 30, L"0", L"30", false, 0},
                                           MinutesCase{"empty", 30, L"", L"30", false, 0},
                                           MinutesCase{"negative", 30, L"-5", L"30", false, 0},
                                           MinutesCase{"trailing_letters", 30, L"15abc", L"30", true, 15},
                                           MinutesCase{"too_long", 30, L"99999999999", L"30", false, 0},
                                           MinutesCase{"wraps_to_five", 30, L"4294967301", L"30", false, 0},
                                           MinutesCase{"stored_zero", 0, L"-", L"30", true, 30},
                                           MinutesCase{"stored_75", 75, L"-", L"75", false, 0}),
                         [](const ::testing::TestParamInfo<MinutesCase>& i) { return i.param.name; });

// Leading blanks and a plus sign are skipped and reading stops at the first non-digit, so "  +42x"
// gives 42. Text without digits gives 0, which lies outside 1 to 60. Numbers too large for an int
// stop at INT_MAX or INT_MIN, so they cannot wrap into the accepted range.
TEST(MinutesText, ParsesLikeTheCLibraryAndStopsAtTheLimits) {
    EXPECT_EQ(CSettinDlg::ParseMinutes(L"  +42x"), 42);
    EXPECT_EQ(CSettinDlg::ParseMinutes(L"-5"), -5);
    EXPECT_EQ(CSettinDlg::ParseMinutes(L"abc"), 0);
    EXPECT_EQ(CSettinDlg::ParseMinutes(L"99999999999"), INT_MAX);
    EXPECT_EQ(CSettinDlg::ParseMinutes(L"-99999999999"), INT_MIN);
}

// The environment's adapter list as the dialogs get it.
ovAdapterList Adapters(int n) {
    // The list owns its records, and a POSITION in these tests is the address of one of them. The
    // list must therefore outlive every dialog and every position taken from it.
    ovAdapterList list;
    for (int i = 0; i < n; ++i) {
        auto info = std::make_unique<__IFINFO__>();
        info->m_strDescription = L"eth" + std::to_wstring(i) + L" adapter";
        list.push_back(std::move(info));
    }
    return list;
}

// Which position the dialog is given: none, that of list[1] (the case then needs at least two
// adapters), or that of a record which is not in the dialog's list.
enum class Given { Null, Second, Unknown };

struct AdapterCase {
    std::string name;
    int count;
    Given given;
    int preselected;  // -1: none
    int pick;         // the item the user picks before OK; -1: none
    int handedBack;   // index in the list; -1: the given position unchanged
};

// The bool picks the dialog: true for settings, false for initial setup. Both must treat adapter
// positions alike.
class AdapterPositions : public SettingsFixture, public ::testing::WithParamInterface<std::tuple<bool, AdapterCase>> {};

TEST_P(AdapterPositions, PreselectAndHandBack) {
    const auto& [settings, c] = GetParam();
    LoadLanguages();
    // Both lists stay alive through the test, so the address of other[0] cannot be equal to that
    // of a record in list.
    ovAdapterList list = Adapters(c.count), other = Adapters(1);
    const POSITION given = c.given == Given::Null ? nullptr : c.given == Given::Second ? POSITION(list[1].get()) : POSITION(other[0].get());
    auto act = [&](QWidget* modal) {
        QComboBox* combo = qobject_cast<QComboBox*>(CWnd::FromWidget(modal)->GetDlgItem(4069)->Widget());
        EXPECT_EQ(combo->count(), c.count);
        EXPECT_EQ(combo->currentIndex(), c.preselected);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(combo->itemText(i).toStdWString(), list[static_cast<size_t>(i)]->m_strDescription);
        // Moves the index only; unlike Choose, it sends no activated signal.
        if (c.pick >= 0) combo->setCurrentIndex(c.pick);
        guitest::Shot(modal, std::string(settings ? "settings" : "start") + "_adapters_" + c.name);
        QTest::keyClick(modal, Qt::Key_Return);
    };
    // With an empty list the position given comes back as it was, even one the list does not hold.
    // With three adapters an unknown or null position falls back to the first item, and OK then
    // hands back list[0].
    const POSITION expected = c.handedBack < 0 ? given : POSITION(list[static_cast<size_t>(c.handedBack)].get());
    guitest::WhenModal(act);
    if (settings) {
        CSettinDlg dlg;
        dlg.SetAdapterList(&list);
        dlg.SetAdapterPos(given);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetAdapterPos(), expected);
    } else {
        CStartDlg dlg;
        dlg.SetAdapterList(&list);
        // For a null position the setter is not called at all, so the null cases also cover what
        // this dialog holds from the start.
        if (given) dlg.SetAdapterPos(given);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetAdapterPos(), expected);
    }
}

// Combine runs each of the six adapter cases with both dialogs, which makes twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Lists, AdapterPositions,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(AdapterCase{"empty_null", 0, Given::Null, -1, -1, -1},
                                         AdapterCase{"empty_given", 0, Given::Unknown, -1, -1, -1},
                                         AdapterCase{"matching", 3, Given::Second, 1, -1, 1},
                                         AdapterCase{"unknown", 3, Given::Unknown, 0, -1, 0},
                                         AdapterCase{"null", 3, Given::Null, 0, -1, 0},
                                         AdapterCase{"picked", 3, Given::Second, 1, 2, 2})),
    [](const ::testing::TestParamInfo<std::tuple<bool, AdapterCase>>& i) {
        // The prefix is needed because both dialogs use the same case names, and gtest requires
        // unique names within a suite.
        return std::string(std::get<0>(i.param) ? "settings_" : "start_") + std::get<1>(i.param).name;
    });

class InitialSetup : public SettingsFixture, public ::testing::WithParamInterface<int> {};

// The same pixel sizes are expected at all four DPIs, so nothing in this window may scale. Escape
// must leave the position that was set before unchanged.
TEST_P(InitialSetup, KeepsItsWindowAtEveryDpiAndEscCancels) {
    AfxSetDpiOverride(GetParam());
    LoadLanguages();
    ovAdapterList list = Adapters(2);
    CStartDlg dlg;
    dlg.SetAdapterList(&list);
    dlg.SetAdapterPos(list[1].get());
    guitest::WhenModal([&](QWidget* modal) {
        CWnd* d = CWnd::FromWidget(modal);
        CRect outer, client, go;
        d->GetWindowRect(&outer);
        d->GetClientRect(&client);
        EXPECT_EQ(outer.Width(), 485);
        EXPECT_EQ(outer.Height(), 356);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Initial Setup"));
        EXPECT_EQ(d->GetDlgItem(IDOK)->GetWindowText().str(), L"Go");
        EXPECT_EQ(d->GetDlgItem(4065)->GetWindowText().str(), L"Network Adapter");
        EXPECT_NE(d->GetDlgItem(4101)->GetWindowText().str().find(L"fisrt time"), std::wstring::npos);
        d->GetDlgItem(IDOK)->GetWindowRect(&go);
        // GetWindowRect answers in screen coordinates; the conversion makes the result independent
        // of where the window was placed.
        d->ScreenToClient(&go);
        // The button is tied to the lower right corner: 115 - 25 makes it 90 wide and 40 - 13
        // makes it 27 high.
        EXPECT_EQ(go, CRect(client.right - 115, client.bottom - 40, client.right - 25, client.bottom - 13));
        guitest::Shot(modal, "start_" + std::to_string(GetParam()));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.GetAdapterPos(), list[1].get());
}

INSTANTIATE_TEST_SUITE_P(Dpi, InitialSetup, ::testing::Values(96, 120, 144, 192));

class SettingsAtDpi : public SettingsFixture, public ::testing::WithParamInterface<int> {};

// The width stays at 485, while the height and the position of button 4075 depend on the DPI. OK
// and Cancel are measured from the client area's corner, so one expectation serves both layouts.
TEST_P(SettingsAtDpi, TakesItsSizeAndLayoutByDpi) {
    const int dpi = GetParam();
    AfxSetDpiOverride(dpi);
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        // At 144 and 192 the window is 40 pixels lower in height (599 instead of 639) and button
        // 4075 sits 56 pixels further up (439 instead of 495).
        const bool compact = dpi == 144 || dpi == 192;
        CRect outer, client, r;
        d->GetWindowRect(&outer);
        d->GetClientRect(&client);
        EXPECT_EQ(outer.Width(), 485);
        EXPECT_EQ(outer.Height(), compact ? 599 : 639);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Settings"));
        d->GetDlgItem(4075)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        EXPECT_EQ(r, compact ? CRect(40, 439, 130, 466) : CRect(40, 495, 130, 522));
        d->GetDlgItem(IDCANCEL)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        EXPECT_EQ(r, CRect(client.right - 115, client.bottom - 40, client.right - 25, client.bottom - 13));
        d->GetDlgItem(IDOK)->GetWindowRect(&r);
        d->ScreenToClient(&r);
        // OK ends at right - 125 and Cancel starts at right - 115, which leaves a gap of 10
        // between two buttons of equal size.
        EXPECT_EQ(r, CRect(client.right - 215, client.bottom - 40, client.right - 125, client.bottom - 13));
        // Nothing has stored an update time in this test, so the text ends right after "at ".
        EXPECT_EQ(d->GetDlgItem(4081)->GetWindowText().str(), L"Check and download the latest firmware list\nLast Update at ");
        guitest::Shot(modal, "settings_" + std::to_string(dpi));
        QTest::keyClick(modal, Qt::Key_Escape);
    });
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingsAtDpi, ::testing::Values(96, 120, 144, 192));

// ---- languages ----

const Item kBuiltin{L"English (United States)", 1};
// The label comes from the language table: this is the English text, and a language file may
// replace it. The data value 16 is the same in any language.
const Item kAddRemove{L"Add / Remove", 16};

TEST_F(SettingsFixture, WithoutLanguageFilesOffersTheBuiltInEnglish) {
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [](CWnd* d, QWidget* modal) {
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, kAddRemove}));
        EXPECT_EQ(Selected(d), L"English (United States)");
        // Choosing the language in use writes nothing and shows nothing; nor does an item marked 0.
        Choose(d, L"English (United States)");
        // A message box would now be the active modal widget, so finding the settings dialog here
        // shows that none was opened.
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(4070));
        // InsertString returns the index of the new item, which is then marked 0: neither the
        // built-in language, nor Add / Remove, nor a handle.
        combo->SetItemData(combo->InsertString(0, L"marked 0"), 0);
        Choose(d, L"marked 0");
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(m_app->GetSection(), L"en-US");
}

// The built-in item must be missing from the list, and the section en-US must select the item that
// came from the file.
TEST_F(SettingsFixture, AnInstalledEnUsTakesThePlaceOfTheBuiltInItem) {
    m_folder.Install("en-US.cfg", Lang(L"en-US", L"English (file)"));
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [](CWnd* d, QWidget* modal) {
        std::vector<Item> items = Items(d);
        // The order of the languages is not part of this check, so they are sorted before
        // comparing. The last item is left out of the sort because Add / Remove has to be at the
        // end.
        std::sort(items.begin(), items.end() - 1, [](const Item& a, const Item& b) { return a.text < b.text; });
        EXPECT_EQ(items, (std::vector<Item>{{L"Deutsch", kLanguage}, {L"English (file)", kLanguage}, kAddRemove}));
        EXPECT_EQ(Selected(d), L"English (file)");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
}

TEST_F(SettingsFixture, ChoosingAnotherLanguageStoresItAtOnceAndWarnsOfTheRestart) {
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch", L"IDS_SETTING_CAPTION=Einstellungen\r\nIDS_L10N_ADDDEL=Sprachen verwalten\r\n"));
    LoadLanguages();
    std::wstring warning;
    {
        CSettinDlg dlg;
        EXPECT_EQ(RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
                      ReadNextBox(&warning);
                      Choose(d, L"Deutsch");
                      EXPECT_EQ(modal->windowTitle(), QStringLiteral("Settings"));  // open windows keep their texts
                      // Leaving with Escape does not undo the choice: the result is IDCANCEL, yet
                      // the section checked below is de-DE.
                      QTest::keyClick(modal, Qt::Key_Escape);
                  }),
                  IDCANCEL);
    }
    EXPECT_EQ(warning, L"You must restart TUL Utility to apply these changes.");
    EXPECT_EQ(m_app->GetSection(), L"de-DE");
    // Opened again in the same run, the dialog makes the stored language current: the texts
    // fetched from then on come in it (the caption came before).
    CSettinDlg again;
    RunSettings(again, [&](CWnd* d, QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Settings"));
        // The file defines IDS_L10N_ADDDEL, so a German label here shows that the texts now come
        // from the file.
        EXPECT_EQ(Items(d).back(), (Item{L"Sprachen verwalten", 16}));
        EXPECT_EQ(Selected(d), L"Deutsch");
        // Emptied so that the check at the end can be met only by a second box, not by the text
        // left from the first one.
        warning.clear();
        ReadNextBox(&warning);
        Choose(d, L"English (United States)");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(warning, L"You must restart TUL Utility to apply these changes.");
    EXPECT_EQ(m_app->GetSection(), L"en-US");
}

// Runs Add / Remove in an open settings dialog; languages answers the language dialog.
void AddRemove(CWnd* d, const std::function<void(QWidget*)>& languages) {
    guitest::WhenModal(languages);
    Choose(d, L"Add / Remove");
}

// In the language dialog: imports the file at path.
std::function<void(QWidget*)> Import(const std::wstring& path) {
    // The path is captured by value because the returned function runs later, when the argument
    // may be gone.
    return [path](QWidget* multi) {
        // Answers the file dialog in the user's place. The hook is static and would also answer
        // later file dialogs, so it is taken away right after the click.
        CFileDialog::SetAnswerHook([path](const CFileDialog&) -> std::optional<std::wstring> { return path; });
        QTest::mouseClick(CWnd::FromWidget(multi)->GetDlgItem(4089)->Widget(), Qt::LeftButton);
        CFileDialog::SetAnswerHook(nullptr);
    };
}

// In the language dialog: removes the languages whose display names are given.
std::function<void(QWidget*)> Remove(std::vector<std::wstring> names) {
    return [names](QWidget* multi) {
        // Registered before the click below, since the removal dialog opens inside that click.
        guitest::WhenModal([names](QWidget* removal) {
            auto* list = static_cast<CListCtrl*>(CWnd::FromWidget(removal)->GetDlgItem(4099));
            // Column 1 holds the display name. Image 1 in column 0 marks a row for removal, and
            // Return then confirms the marked rows.
            for (int r = 0; r < list->GetItemCount(); ++r)
                if (std::find(names.begin(), names.end(), list->GetItemText(r, 1).str()) != names.end()) list->SetItemImage(r, 0, 1);
            QTest::keyClick(removal, Qt::Key_Return);
        });
        QTest::mouseClick(CWnd::FromWidget(multi)->GetDlgItem(4090)->Widget(), Qt::LeftButton);
    };
}

TEST_F(SettingsFixture, AddRemoveCancelledChangesNothing) {
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        const std::vector<Item> before = Items(d);
        AddRemove(d, [](QWidget* multi) { QTest::keyClick(multi, Qt::Key_Escape); });
        EXPECT_EQ(Items(d), before);
        // After a cancel the combo keeps showing the item just chosen; it does not go back to the
        // language in use.
        EXPECT_EQ(Selected(d), L"Add / Remove");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(m_app->GetSection(), L"en-US");
}

// The list expected after removing the current language depends on its display name, because one
// case shares that name with the built-in item.
struct RemoveCase {
    std::string name;
    std::wstring display;  // the current language's display name
    std::vector<Item> after;
};

class RemoveCurrent : public SettingsFixture, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveCurrent, FallsBackToTheBuiltInLanguageWithoutABox) {
    const RemoveCase& c = GetParam();
    m_folder.Install("en-GB.cfg", Lang(L"en-GB", c.display));
    // Makes the installed language the current one before the table is loaded, so that the removal
    // hits the language in use.
    m_app->SetSection(L"en-GB");
    m_app->SetLanguage(c.display);
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        // In the builtin_name case both items read the same and differ only in their data, 1
        // against kLanguage.
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, {c.display, kLanguage}, kAddRemove}));
        AddRemove(d, Remove({c.display}));
        // The section changes back to en-US here, but unlike a choice made by hand this must not
        // bring up the restart warning.
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        EXPECT_EQ(Items(d), c.after);
        guitest::Shot(modal, "settings_removed_" + c.name);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(m_folder.Installed("en-GB.cfg"));
    EXPECT_EQ(m_app->GetSection(), L"en-US");
    EXPECT_EQ(m_lang->GetCount(), 1);  // still loaded
}

// A language with a name of its own disappears from the list. One named like the built-in item
// leaves two items with that text, both marked 1.
INSTANTIATE_TEST_SUITE_P(Names, RemoveCurrent,
                         ::testing::Values(RemoveCase{"other_name", L"English (UK)", {kBuiltin, kAddRemove}},
                                           RemoveCase{"builtin_name", L"English (United States)", {kBuiltin, kBuiltin, kAddRemove}}),
                         [](const ::testing::TestParamInfo<RemoveCase>& i) { return i.param.name; });

// The second import has a new section, de-AT, but the display name of an item already listed. The
// list therefore looks the same before and after, and only choosing the item shows which language
// it stands for: the stored section becomes de-AT, not de-DE.
TEST_F(SettingsFixture, ImportsJoinTheListAndReuseAnItemOfTheSameName) {
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
    m_folder.Write("in/fr.cfg", guitest::LangFolder::Utf16File(Lang(L"fr-FR", L"Français")));
    m_folder.Write("in/de2.cfg", guitest::LangFolder::Utf16File(Lang(L"de-AT", L"Deutsch")));
    LoadLanguages();
    std::wstring warning;
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        AddRemove(d, Import(m_folder.Path("in/fr.cfg")));
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, {L"Deutsch", kLanguage}, {L"Français", kLanguage}, kAddRemove}));
        AddRemove(d, Import(m_folder.Path("in/de2.cfg")));
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, {L"Deutsch", kLanguage}, {L"Français", kLanguage}, kAddRemove}));
        // The reused item now stands for the imported language.
        ReadNextBox(&warning);
        Choose(d, L"Deutsch");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(warning, L"You must restart TUL Utility to apply these changes.");
    EXPECT_EQ(m_app->GetSection(), L"de-AT");
}

TEST_F(SettingsFixture, AReimportUnderANewDisplayNameLeavesNoDeadItem) {
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
    // Same section as the installed file but another display name, so the old "Deutsch" item has
    // to give way to the new one.
    m_folder.Write("in/de.cfg", guitest::LangFolder::Utf16File(Lang(L"de-DE", L"Deutsch (neu)")));
    m_app->SetSection(L"de-DE");
    LoadLanguages();
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, {L"Deutsch", kLanguage}, kAddRemove}));
        AddRemove(d, Import(m_folder.Path("in/de.cfg")));
        EXPECT_EQ(Items(d), (std::vector<Item>{kBuiltin, {L"Deutsch (neu)", kLanguage}, kAddRemove}));
        // Every language item's handle is one the table knows.
        auto* combo = static_cast<CComboBox*>(d->GetDlgItem(4070));
        for (int i = 0; i < combo->GetCount(); ++i) {
            const std::uintptr_t data = combo->GetItemData(i);
            // 1 and 16 are markers rather than handles and must not be passed to GetAt.
            if (data != 1 && data != 16) {
                EXPECT_NE(m_lang->GetAt(reinterpret_cast<POSITION>(data)), nullptr);
            }
        }
        // Choosing it again writes nothing: the section already names it.
        Choose(d, L"Deutsch (neu)");
        EXPECT_EQ(QApplication::activeModalWidget(), modal);
        guitest::Shot(modal, "settings_reimport");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(m_app->GetSection(), L"de-DE");
}

// ---- Clear Now ----

TEST_F(SettingsFixture, ClearNowEmptiesEveryPasswordWhileTheCoreReadsAndAddsDevices) {
    LoadLanguages();
    ovCoreFactory* factory = ovCoreFactory::GetInstance();
    m_app->SetCore(nullptr, factory, nullptr);
    auto add = [&](int i) {
        // The last two bytes carry i, so each device has its own address: device 199 ends in 00
        // C7.
        const BYTE mac[6] = {0x02, 0, 0, 0, BYTE(i >> 8), BYTE(i)};
        auto* dev = new ovDevice(mac, mac);
        dev->SetPassword(L"secret" + std::to_wstring(i));
        return factory->AddDevice(dev);
    };
    // Twenty devices exist before either thread starts, so the button has passwords to clear. A
    // failed ASSERT here returns while no thread is running; a joinable std::thread destroyed on
    // the way out would end the process.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(add(i));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // Walks the list over and over during the whole dialog, so the clearing has to work beside
        // a concurrent reader.
        while (!stop) {
            const ovDeviceList& list = factory->GetDeviceList();
            for (int i = 0; i < list.GetCount(); ++i)
                if (ovDevice* d = list.GetAt(i)) (void)d->GetPassword();
        }
    });
    std::thread discovery([&] {
        // Adds up to 180 more devices, 20 to 199, and gives up early once stop is set.
        for (int i = 20; i < 200 && !stop; ++i) add(i);
    });
    std::wstring warning;
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        ReadNextBox(&warning);
        // Counted before the click, since devices added during or after the clearing may still
        // have their password. The check relies on devices keeping their index while others are
        // added.
        const int before = factory->GetDeviceList().GetCount();
        QTest::mouseClick(d->GetDlgItem(4075)->Widget(), Qt::LeftButton);
        const ovDeviceList& list = factory->GetDeviceList();
        for (int i = 0; i < before; ++i) EXPECT_EQ(list.GetAt(i)->GetPassword(), L"") << i;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // Both threads use the factory, so they are stopped and joined before the app lets go of it
    // and the instance is released.
    stop = true;
    reader.join();
    discovery.join();
    EXPECT_EQ(warning, L"All saved password of devices are going to be removed.");
    m_app->SetCore(nullptr, nullptr, nullptr);
    ovCoreFactory::ReleaseInstance();
}

// No core is set on the app in this test, so the button must also work without a device list.
TEST_F(SettingsFixture, ClearNowWithoutDevicesStillWarns) {
    LoadLanguages();
    std::wstring warning;
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        ReadNextBox(&warning);
        QTest::mouseClick(d->GetDlgItem(4075)->Widget(), Qt::LeftButton);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(warning, L"All saved password of devices are going to be removed.");
}

// ---- Check ----

std::string Catalogue() {
    // A small complete list with one endpoint and one model; it serves as the download in some
    // cases and as the file already on disk in another.
    return "<c><default_endpoint>https://fw.example</default_endpoint><model name=\"AB12C\"/></c>";
}

const std::wstring kUpdated = L"Update the latest firmware list successfully. Current firmware list is up to date";
const std::wstring kFailed = L"Fail to update the latest firmware list";

// The message and the stamp are separate expectations because they can disagree: in broken_file
// the download arrives but does not parse, so the box reports a failure while the stored time
// still changes.
struct CheckCase {
    std::string name;
    bool online;
    std::string served;  // the server's firmware.xml
    bool earlierFile;    // a valid list in the data folder before
    std::wstring message;
    bool stamped;
};

class Check : public SettingsFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Check, FetchesAndParsesTheListWhileTheUiWaits) {
    // Ports below 1024 normally need extra rights. The skip comes before the site configuration is
    // put in place, so it leaves nothing to undo.
    if (geteuid() != 0) GTEST_SKIP() << "needs root for ports 80 and 443";
    const CheckCase& c = GetParam();
    TestWebServer server("location /XMLfile/ { }\n");
    ASSERT_TRUE(server.Running()) << server.Error();
    server.WriteDoc("XMLfile/firmware.xml", c.served);
    // The offline cases point the host name at another loopback address than the server's, so the
    // fetch fails although the server is running.
    UseTestSiteConfig(server.Dir(), "FirmwareHost=" + (c.online ? server.Address() : TestLoopbackAddress(3)) + "\nCaFile=" + server.CaFile());
    fs::create_directories(text::ToUtf8(CTULExecApp::GetDataFolder()));
    // The folder has to exist first, as ofstream creates no directories. The stream is a
    // temporary, so the file is written out and closed at the end of this statement.
    if (c.earlierFile) std::ofstream(text::ToUtf8(FwCatalog::FwXmlPath())) << Catalogue();
    // A fixed old time, so that any new stamp can be told apart from it.
    m_app->SetFwInfoUpdate(L"Jan 01 2020 00:00:00");
    LoadLanguages();
    std::wstring message, textAfter;
    CSettinDlg dlg;
    RunSettings(dlg, [&](CWnd* d, QWidget* modal) {
        ReadNextBox(&message);
        QTest::mouseClick(d->GetDlgItem(4078)->Widget(), Qt::LeftButton);
        // Read after mouseClick has returned; by then the box has been closed and the text must
        // have its final form.
        textAfter = d->GetDlgItem(4081)->GetWindowText().str();
        guitest::Shot(modal, "settings_check_" + c.name);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(message, c.message);
    const std::wstring stamp = m_app->GetFwInfoUpdate();
    EXPECT_EQ(stamp != L"Jan 01 2020 00:00:00", c.stamped);
    // A failed update leaves the text as it was.
    EXPECT_EQ(textAfter, L"Check and download the latest firmware list\nLast Update at " +
                             (c.message == kUpdated ? stamp : std::wstring(L"Jan 01 2020 00:00:00")));
    // A waiting cursor set during the fetch must be gone again, on failure as well as on success.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Keeps later tests from picking up this server's configuration.
    unsetenv("TUL_CONFIG");
}

INSTANTIATE_TEST_SUITE_P(Servers, Check,
                         ::testing::Values(CheckCase{"success", true, Catalogue(), false, kUpdated, true},
                                           CheckCase{"broken_file", true, "<c><default_endpoint>", false, kFailed, true},
                                           CheckCase{"offline_with_file", false, Catalogue(), true, kFailed, false},
                                           CheckCase{"offline_without_file", false, Catalogue(), false, kFailed, false}),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return i.param.name; });

} // namespace
