// The language dialog's import and removal paths, and the removal dialog on a small folder of
// language files: clicks, ticks, OK, two languages of one name, sorting and the list's creation.
#include "app/CDelLangDlg.h"
#include "app/CMultiDlg.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LangFolder.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>
#include <deque>
#include <optional>

namespace {

// The smallest file these tests need: the section name, which decides the file name, the display
// name, which the removal list shows, and one text.
std::wstring Lang(const std::wstring& name, const std::wstring& display) {
    return L"[" + name + L"]\r\nIDS_LANGUAGE_NAME=" + display + L"\r\nIDS_BTN_OK=OK\r\n";
}

// Answers the file dialogs of a test in turn: a path, or a cancel for an empty one; each
// answer's then() runs first, for what comes next. The dialogs asked are recorded.
class FileAnswers {
public:
    // An empty path stands for a cancel.
    struct Answer {
        std::wstring path;
        std::function<void()> then;
    };
    // The hook holds this object's address, so the object must stay where it is for as long as the
    // hook is set. The destructor takes the hook out.
    FileAnswers() {
        CFileDialog::SetAnswerHook([this](const CFileDialog& dlg) -> std::optional<std::wstring> {
            // Recorded before the answer is looked up, so a cancelled dialog counts too. With no
            // answer left, the dialog is cancelled.
            asked.push_back({dlg.IsOpenDialog(), dlg.GetFlags(), dlg.GetFilter()});
            if (m_answers.empty()) return std::nullopt;
            // The answer is copied and taken off the queue before then() runs, so then() can call
            // Next without disturbing the one in use.
            Answer a = m_answers.front();
            m_answers.pop_front();
            if (a.then) a.then();
            if (a.path.empty()) return std::nullopt;
            return a.path;
        });
    }
    ~FileAnswers() { CFileDialog::SetAnswerHook(nullptr); }
    void Next(const std::wstring& path, std::function<void()> then = {}) { m_answers.push_back({path, std::move(then)}); }

    struct Asked {
        bool open;
        DWORD flags;
        std::wstring filter;
    };
    std::vector<Asked> asked;

private:
    std::deque<Answer> m_answers;
};

// The id must belong to a control of the dialog, as the result of GetDlgItem is used without a
// check.
QWidget* Control(QWidget* modal, int id) { return CWnd::FromWidget(modal)->GetDlgItem(id)->Widget(); }

struct ImportCase {
    std::string name;
    std::string file;     // below the folder's root
    std::string bytes;
    bool cancel;          // the file dialog is cancelled
    std::wstring warning;  // the message of the box that follows; empty: none
    std::string installed;  // the language file that appears; empty: none
    INT_PTR result;
};

// The members are built before SetUp runs, so the folder and the file dialog hook are there before
// a test opens anything. They go in reverse order: the hook first, then the folder.
class LanguageImport : public ::testing::TestWithParam<ImportCase> {
protected:
    void SetUp() override { guitest::EnsureApp(); }
    guitest::LangFolder m_folder;
    FileAnswers m_files;
};

// One click runs the whole path. DoModal shows the language dialog, the outer lambda clicks the
// import button, the file dialog is answered by the hook, and a message box, if one comes, is
// answered by the innermost lambda. All this happens inside DoModal, so the lambdas can hold
// references to the locals here.
TEST_P(LanguageImport, InstallsWarnsOrStaysOpen) {
    const ImportCase& c = GetParam();
    m_folder.Write(c.file, c.bytes);
    // The dialog isn't handed this table, yet its import shows up in it, so the table has to exist
    // before the dialog opens.
    auto lang = m_folder.Load(L"en-US");
    CMultiDlg dlg;
    std::wstring warning;
    bool stayedOpen = false;
    guitest::WhenModal([&](QWidget* modal) {
        guitest::Shot(modal, "language_dialog");
        // The box's answer is set up from then(), just before the file dialog returns, since the
        // box comes after it and within the same click. Where no warning is expected nothing is
        // set up, as no box would take the answer.
        m_files.Next(c.cancel ? L"" : m_folder.Path(c.file), [&] {
            if (c.warning.empty()) return;
            guitest::WhenModal([&](QWidget* box) {
                warning = CWnd::FromWidget(box)->GetDlgItem(4094)->GetWindowText().str();
                guitest::Shot(box, "language_import_" + c.name);
                QTest::keyClick(box, Qt::Key_Return);
            });
        });
        QTest::mouseClick(Control(modal, 4089), Qt::LeftButton);
        // A cancelled file dialog leaves the language dialog open, so Escape has to end DoModal.
        // In the other cases the dialog closes by itself, with IDOK even when the file was refused
        // with a warning.
        if (c.cancel) {
            stayedOpen = modal->isVisible();
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    ASSERT_EQ(m_files.asked.size(), 1u);
    EXPECT_TRUE(m_files.asked[0].open);
    EXPECT_EQ(m_files.asked[0].flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    EXPECT_EQ(m_files.asked[0].filter, L"Config files (*.cfg)|*.cfg||");
    // The MFC form, a description and a pattern between bars, becomes a single Qt filter. The
    // pattern isn't repeated because the description already holds it.
    EXPECT_EQ(CFileDialog::QtFilter(m_files.asked[0].filter), QStringLiteral("Config files (*.cfg)"));
    EXPECT_EQ(warning, c.warning);
    // Set in the cancelled case alone, so this also checks that the dialog was still visible
    // there.
    EXPECT_EQ(stayedOpen, c.cancel);
    if (!c.installed.empty()) {
        EXPECT_TRUE(m_folder.Installed(c.installed + ".cfg"));
        EXPECT_EQ(lang->HasLanguage(text::FromUtf8(c.installed)), 1);
    } else {
        EXPECT_EQ(lang->GetCount(), 0);
    }
}

// Without a mark. The same text is imported with EF BB BF in front and refused bare, so the mark
// alone decides between the two cases.
const std::string kUtf8 = "[it-IT]\r\nIDS_LANGUAGE_NAME = Italiano\r\n";

// The last argument names each test after its case. The names must differ and may hold letters,
// digits and underscores; they also go into the names of the screenshots.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageImport,
    ::testing::Values(ImportCase{"utf16", "in/fr.cfg", guitest::LangFolder::Utf16File(Lang(L"fr-FR", L"Français")), false, L"", "fr-FR", IDOK},
                      ImportCase{"utf8_mark", "in/it.cfg", "\xEF\xBB\xBF" + kUtf8, false, L"", "it-IT", IDOK},
                      ImportCase{"utf8_bare", "in/plain.cfg", kUtf8, false, L"File format or encoding is wrong!\n\tplain.cfg", "", IDOK},
                      ImportCase{"cancelled", "in/fr.cfg", guitest::LangFolder::Utf16File(Lang(L"fr-FR", L"Français")), true, L"", "", IDCANCEL}),
    [](const ::testing::TestParamInfo<ImportCase>& i) { return i.param.name; });

// Whatever closes the removal dialog also closes the language dialog with the same result: Return
// gives IDOK in both, Escape IDCANCEL.
TEST(LanguageDialog, EndsAsTheRemovalDialogEnds) {
    guitest::EnsureApp();
    guitest::LangFolder folder;
    auto lang = folder.Load(L"en-US");
    for (const auto& [key, result] : std::vector<std::pair<Qt::Key, INT_PTR>>{{Qt::Key_Return, IDOK}, {Qt::Key_Escape, IDCANCEL}}) {
        CMultiDlg dlg;
        // The answer for the removal dialog is set up before the click that opens it, because the
        // click doesn't return until that dialog is closed. The key is copied by name, as a
        // structured binding can't be captured directly before C++20.
        guitest::WhenModal([&, key = key](QWidget* modal) {
            guitest::WhenModal([key](QWidget* removal) { QTest::keyClick(removal, key); });
            QTest::mouseClick(Control(modal, 4090), Qt::LeftButton);
        });
        EXPECT_EQ(dlg.DoModal(), result);
    }
}

// Each source pixel carries its own position in its colour, red x * 20 and green y * 50, so a
// target pixel tells where it came from.
TEST(LanguageDialog, MakeButtonSkinKeepsTheEdgesAndStretchesTheMiddle) {
    guitest::EnsureApp();
    QImage src(10, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y) src.setPixel(x, y, qRgb(x * 20, y * 50, 7));
    HBITMAP source = CreateBitmapFromImage(src);
    HBITMAP skin = CMultiDlg::MakeButtonSkin(source, 212, 27);
    ASSERT_NE(skin, nullptr);
    const QImage& out = skin->image;
    EXPECT_EQ(out.size(), QSize(212, 27));
    EXPECT_EQ(QColor(out.pixel(0, 0)), QColor(0, 0, 7));
    // Green 150 is source row 3, the last one, at target row 26: the height is stretched from 4
    // rows to 27.
    EXPECT_EQ(QColor(out.pixel(1, 26)), QColor(20, 150, 7));
    // Red 160 is source column 8 at target column 210, so the two right columns are kept one to
    // one, like the two left ones.
    EXPECT_EQ(QColor(out.pixel(210, 0)), QColor(160, 0, 7));
    EXPECT_EQ(QColor(out.pixel(211, 26)), QColor(180, 150, 7));
    // The middle runs from source columns 2 to 7 (red 40 to 140) and fills target columns 2 to
    // 209: 6 columns stretched to 208.
    EXPECT_EQ(QColor(out.pixel(2, 0)), QColor(40, 0, 7));
    EXPECT_EQ(QColor(out.pixel(209, 0)), QColor(140, 0, 7));
    // The source is left as it was and the skin is a bitmap of its own, so both are deleted here.
    EXPECT_EQ(source->image, src.convertToFormat(QImage::Format_ARGB32));
    DeleteObject(skin);
    DeleteObject(source);
}

// The removal dialog open on the folder's languages, with its list at hand.
class Removal : public ::testing::Test {
protected:
    void SetUp() override { guitest::EnsureApp(); }
    // Loads the folder's languages, opens the dialog, lets act work on the list and closes the
    // dialog with the key that fits the expected result. Files have to be installed before the
    // call. Each call loads the table afresh into m_lang, which stays for checks after the dialog
    // has gone.
    void Run(const std::function<void(CDelLangCtrl*, QWidget*)>& act, INT_PTR expected, const std::string& shot) {
        m_lang = m_folder.Load(L"en-US");
        CDelLangDlg dlg;
        bool ran = false;
        guitest::WhenModal([&](QWidget* modal) {
            auto* list = dynamic_cast<CDelLangCtrl*>(CWnd::FromWidget(modal)->GetDlgItem(4099));
            // A failed ASSERT leaves just the lambda, not Run. That is what the check of ran after
            // DoModal is for.
            ASSERT_NE(list, nullptr);
            act(list, modal);
            guitest::Shot(modal, "language_removal_" + shot);
            ran = true;
            if (modal->isVisible()) QTest::keyClick(modal, expected == IDOK ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), expected);
        EXPECT_TRUE(ran);
    }
    // A scroll area takes its mouse events on the viewport, so clicks sent to the list widget
    // itself would miss the rows.
    static QWidget* Viewport(CDelLangCtrl* list) { return static_cast<QAbstractScrollArea*>(list->Widget())->viewport(); }
    static void Click(CDelLangCtrl* list, int x, int y) { QTest::mouseClick(Viewport(list), Qt::LeftButton, {}, QPoint(x, y)); }
    static std::vector<std::wstring> Names(CDelLangCtrl* list) {
        std::vector<std::wstring> names;
        for (int r = 0; r < list->GetItemCount(); ++r) names.push_back(list->GetItemText(r, 1).str());
        return names;
    }
    // The tick is the picture in column 0: 0 for an empty box, 1 for a ticked one.
    static std::vector<int> Ticks(CDelLangCtrl* list) {
        std::vector<int> ticks;
        for (int r = 0; r < list->GetItemCount(); ++r) ticks.push_back(list->GetItemImage(r, 0));
        return ticks;
    }
    void InstallThree() {
        m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
        m_folder.Install("fr-FR.cfg", Lang(L"fr-FR", L"Français"));
        m_folder.Install("it-IT.cfg", Lang(L"it-IT", L"Italiano"));
    }
    guitest::LangFolder m_folder;
    std::unique_ptr<CLangHelper> m_lang;
};

// The x values fall in the two columns: 15 is inside the tick column, which is 30 wide, and 120 is
// in the name column after it. The row height is the one the first test below checks.
constexpr int kBoxX = 15, kTextX = 120, kRow = 34;
// The middle of a row, counted from the top of the viewport: row 1 gives 34 + 17 = 51.
int RowY(int row) { return row * kRow + kRow / 2; }

// A language is listed if the file named after it is in the folder. Español was loaded from
// copy.cfg and there is no es-ES.cfg, so it gets no row.
TEST_F(Removal, ListsInstalledLanguagesWithTheirFilesOnly) {
    InstallThree();
    m_folder.Install("copy.cfg", Lang(L"es-ES", L"Español"));  // not named after its language
    m_folder.Install("evil.cfg", Lang(L"../de-DE", L"Böse"));  // a name that can't name a file
    Run([](CDelLangCtrl* list, QWidget* modal) {
            CRect outer;
            CWnd::FromWidget(modal)->GetWindowRect(&outer);
            EXPECT_EQ(outer.Width(), 360);
            EXPECT_EQ(outer.Height(), 481);
            EXPECT_EQ(modal->windowTitle(), QStringLiteral("Display language"));
            EXPECT_EQ(CWnd::FromWidget(modal)->GetDlgItem(4098)->GetWindowText().str(), L"Select language(s) to remove");
            EXPECT_EQ(CWnd::FromWidget(modal)->GetDlgItem(IDOK)->GetWindowText().str(), L"OK");
            EXPECT_EQ(CWnd::FromWidget(modal)->GetDlgItem(IDCANCEL)->GetWindowText().str(), L"Cancel");
            std::vector<std::wstring> names = Names(list);  // in the folder's enumeration order
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch", L"Français", L"Italiano"}));
            EXPECT_EQ(Ticks(list), (std::vector<int>{0, 0, 0}));
            EXPECT_EQ(list->GetRowHeight(), 34);
            EXPECT_EQ(list->GetColumnWidth(0), 30);
            EXPECT_EQ(list->GetColumnWidth(1), 250);
            EXPECT_EQ(list->GetColumnTitle(1), L"Language");
            EXPECT_EQ(list->GetHeaderImage(0), 0);
        },
        IDCANCEL, "listed");
}

struct ClickCase {
    std::string name;
    std::vector<std::pair<int, int>> clicks;  // x, y in the list
    std::vector<int> ticks;
    std::vector<UINT> selected;
};

// Removal is already a gtest Test, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second Test base.
class RemovalClicks : public Removal, public ::testing::WithParamInterface<ClickCase> {};

// Ticks and selection are compared with separate lists, since the tick pictures have to follow the
// selection after each kind of click. The dialog is then cancelled, which must delete nothing.
TEST_P(RemovalClicks, TickWhatTheSelectionHolds) {
    InstallThree();
    const ClickCase& c = GetParam();
    Run([&](CDelLangCtrl* list, QWidget*) {
            for (const auto& [x, y] : c.clicks) Click(list, x, y);
            EXPECT_EQ(Ticks(list), c.ticks);
            std::vector<UINT> selected;
            for (int r = 0; r < list->GetItemCount(); ++r) selected.push_back(list->GetItemState(r, LVIS_SELECTED) ? 1 : 0);
            EXPECT_EQ(selected, c.selected);
        },
        IDCANCEL, "clicks_" + c.name);
    EXPECT_TRUE(m_folder.Installed("de-DE.cfg") && m_folder.Installed("fr-FR.cfg") && m_folder.Installed("it-IT.cfg"));
}

// A click on a box turns its row on or off and leaves the others. A click on a text selects that
// row alone, so row 0 loses its tick when row 2's text is clicked. Three rows end at y 102, so
// clicks at 187 and 221 meet no row and change nothing.
INSTANTIATE_TEST_SUITE_P(
    Points, RemovalClicks,
    ::testing::Values(ClickCase{"box", {{kBoxX, RowY(1)}}, {0, 1, 0}, {0, 1, 0}},
                      ClickCase{"two_boxes", {{kBoxX, RowY(0)}, {kBoxX, RowY(2)}}, {1, 0, 1}, {1, 0, 1}},
                      ClickCase{"box_twice", {{kBoxX, RowY(1)}, {kBoxX, RowY(1)}}, {0, 0, 0}, {0, 0, 0}},
                      ClickCase{"text", {{kBoxX, RowY(0)}, {kTextX, RowY(2)}}, {0, 0, 1}, {0, 0, 1}},
                      ClickCase{"below_rows", {{kBoxX, RowY(1)}, {kBoxX, RowY(5)}, {kTextX, RowY(6)}}, {0, 1, 0}, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<ClickCase>& i) { return i.param.name; });

// The hand shows where a click toggles one row; over the names the arrow stays.
TEST_F(Removal, ThePointerIsTheHandOverTheTickColumnOfAListWithRows) {
    InstallThree();
    Run([](CDelLangCtrl* list, QWidget*) {
            QTest::mouseMove(Viewport(list), QPoint(kBoxX, RowY(0)));
            EXPECT_EQ(list->Widget()->cursor().shape(), Qt::PointingHandCursor);
            QTest::mouseMove(Viewport(list), QPoint(kTextX, RowY(0)));
            EXPECT_EQ(list->Widget()->cursor().shape(), Qt::ArrowCursor);
        },
        IDCANCEL, "pointer");
}

TEST_F(Removal, TheTickHeaderTicksEveryRowAndAnUntickResetsIt) {
    InstallThree();
    Run([](CDelLangCtrl* list, QWidget*) {
            auto* header = qobject_cast<QHeaderView*>(list->Header().Widget());
            ASSERT_NE(header, nullptr);
            // Sends the signal a click on the tick column's header would send, without needing its
            // place on the screen.
            Q_EMIT header->sectionClicked(0);
            EXPECT_EQ(Ticks(list), (std::vector<int>{1, 1, 1}));
            EXPECT_EQ(list->GetHeaderImage(0), 1);
            Click(list, kBoxX, RowY(1));
            EXPECT_EQ(Ticks(list), (std::vector<int>{1, 0, 1}));
            // The header's picture stands for all rows ticked, so one unticked row is enough to
            // reset it.
            EXPECT_EQ(list->GetHeaderImage(0), 0);
        },
        IDCANCEL, "header");
}

// The rows come in the folder's order, which isn't fixed, so the ones to tick are found by name.
// Return then closes the dialog with IDOK, and that is when the files go.
TEST_F(Removal, OkDeletesExactlyTheTickedFilesAndKeepsTheLanguagesLoaded) {
    InstallThree();
    Run([](CDelLangCtrl* list, QWidget*) {
            for (int r = 0; r < list->GetItemCount(); ++r)
                if (list->GetItemText(r, 1).str() != L"Français") Click(list, kBoxX, RowY(r));
        },
        IDOK, "ok");
    EXPECT_FALSE(m_folder.Installed("de-DE.cfg"));
    EXPECT_TRUE(m_folder.Installed("fr-FR.cfg"));
    EXPECT_FALSE(m_folder.Installed("it-IT.cfg"));
    // Removal deletes files and leaves the table alone, so the two deleted languages can still be
    // used.
    EXPECT_EQ(m_lang->GetCount(), 3);
    EXPECT_EQ(m_lang->HasLanguage(L"de-DE"), 1);
    // Removed earlier in the run: no longer listed, though still loaded.
    Run([](CDelLangCtrl* list, QWidget*) { EXPECT_EQ(Names(list), std::vector<std::wstring>{L"Français"}); }, IDCANCEL, "after_ok");
}

TEST_F(Removal, EmptyFolderGivesAnEmptyListAndOkCloses) {
    Run([](CDelLangCtrl* list, QWidget*) { EXPECT_EQ(list->GetItemCount(), 0); }, IDOK, "empty");
}

// The file to delete is worked out from the language's name and not from the file it was read
// from. The language in old.cfg calls itself de-DE, so ticking its row deletes de-DE.cfg, and
// old.cfg stays.
TEST_F(Removal, TwoLanguagesOfOneNameGiveTwoRowsForTheOneFile) {
    m_folder.Install("de-DE.cfg", Lang(L"de-DE", L"Deutsch"));
    m_folder.Install("old.cfg", Lang(L"de-DE", L"Deutsch (alt)"));
    m_folder.Install("fr-FR.cfg", Lang(L"fr-FR", L"Français"));
    Run([](CDelLangCtrl* list, QWidget*) {
            std::vector<std::wstring> names = Names(list);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch", L"Deutsch (alt)", L"Français"}));
            for (int r = 0; r < list->GetItemCount(); ++r)
                if (list->GetItemText(r, 1).str() == L"Deutsch (alt)") Click(list, kBoxX, RowY(r));
        },
        IDOK, "same_name");
    EXPECT_FALSE(m_folder.Installed("de-DE.cfg"));
    EXPECT_TRUE(m_folder.Installed("old.cfg"));
    EXPECT_TRUE(m_folder.Installed("fr-FR.cfg"));
}

// The names are chosen so that a comparison with case would go wrong: capitals sort before small
// letters, which would put "ALPHA" and "Alpha" apart from a lower-case order. These two count as
// equal and may come in either order.
TEST_F(Removal, SortsByDisplayNameWithoutCaseAndKeepsTheOrderOnTheTickColumn) {
    m_folder.Install("b.cfg", Lang(L"b", L"beta"));
    m_folder.Install("a.cfg", Lang(L"a", L"Alpha"));
    m_folder.Install("c.cfg", Lang(L"c", L"gamma"));
    m_folder.Install("d.cfg", Lang(L"d", L"ALPHA"));
    Run([](CDelLangCtrl* list, QWidget*) {
            const std::vector<std::wstring> loaded = Names(list);
            Click(list, kBoxX, RowY(0));
            // Sorting on the tick column must not move rows, even with one of them ticked.
            list->Sort(0, TRUE);
            EXPECT_EQ(Names(list), loaded);
            auto* header = qobject_cast<QHeaderView*>(list->Header().Widget());
            Q_EMIT header->sectionClicked(1);
            std::vector<std::wstring> names = Names(list);
            // Guards the four indexed reads that follow.
            ASSERT_EQ(names.size(), 4u);
            EXPECT_EQ(CString(names[0]).CompareNoCase(L"alpha"), 0);
            EXPECT_EQ(CString(names[1]).CompareNoCase(L"alpha"), 0);
            EXPECT_EQ(names[2], L"beta");
            EXPECT_EQ(names[3], L"gamma");
            // The answer is the sorted column, here the name column that was clicked.
            EXPECT_EQ(list->Header().GetSortRow(), 1);
            // The tick stays with its language.
            const int ticked = static_cast<int>(std::find(names.begin(), names.end(), loaded[0]) - names.begin());
            EXPECT_EQ(list->GetItemImage(ticked, 0), 1);
            // A second click on the same header turns the order round, so gamma comes first.
            Q_EMIT header->sectionClicked(1);
            names = Names(list);
            EXPECT_EQ(names[0], L"gamma");
            EXPECT_EQ(names[1], L"beta");
            EXPECT_FALSE(list->Header().IsSortASC());
        },
        IDCANCEL, "sorted");
}

// The style is cleared first, so the check can't pass on what the dialog set when it opened. The
// message is then sent by hand, and its answer 0 means that creation may go on.
TEST_F(Removal, CreationAppliesTheExtendedStyleAgain) {
    Run([](CDelLangCtrl* list, QWidget*) {
            list->SetExtendedStyle(0);
            EXPECT_EQ(list->SendMessage(WM_CREATE, 0, 0), 0);
            EXPECT_TRUE(list->GetExtendedStyle() & LVS_EX_FULLROWSELECT);
        },
        IDCANCEL, "created");
}

} // namespace
