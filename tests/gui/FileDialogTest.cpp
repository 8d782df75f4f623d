// The file dialog: the hook that answers it in tests, the platform dialog without the hook, the
// parts of the chosen path, and filters in the Windows form.
#include "platform/mfc/CFileDialog.h"
#include "tests/gui/GuiSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <gtest/gtest.h>

namespace {

// The hook is set through a static call, so it outlives the dialog it was meant for. The one in
// HookAnswers captures locals by reference, so TearDown has to clear it, or a later dialog would
// call into a stack frame that is gone.
class FileDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { guitest::EnsureApp(); }
    void TearDown() override { CFileDialog::SetAnswerHook(nullptr); }
};

// One row of the hook test. name becomes part of the test's name, so it must be unique and hold
// only letters and digits. An empty optional in answer stands for a user who cancels, which is a
// different input from an empty string, though both end as IDCANCEL.
struct AnswerCase {
    std::string name;
    BOOL open;
    const wchar_t* defaultExt;
    std::optional<std::wstring> answer;
    INT_PTR result;
    std::wstring path, name_, ext, title;
};

class HookAnswers : public FileDialog, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HookAnswers, StandInForTheUser) {
    const AnswerCase& c = GetParam();
    std::vector<std::wstring> asked;
    // These checks run inside DoModal, before it uses the answer, so they see the dialog as it was
    // constructed.
    CFileDialog::SetAnswerHook([&](const CFileDialog& dlg) {
        asked.push_back(dlg.GetFilter());
        EXPECT_EQ(dlg.IsOpenDialog(), c.open != FALSE);
        EXPECT_EQ(dlg.GetFlags(), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
        EXPECT_EQ(dlg.GetInitialFileName(), L"start.csv");
        return c.answer;
    });
    CFileDialog dlg(c.open, c.defaultExt, L"start.csv", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"Config files (*.cfg)|*.cfg||");
    EXPECT_EQ(dlg.DoModal(), c.result);
    // Comparing with a one-element list also proves that the hook ran exactly once. Without this,
    // the checks inside the hook would pass by never running.
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Config files (*.cfg)|*.cfg||"});
    EXPECT_EQ(dlg.GetPathName().str(), c.path);
    EXPECT_EQ(dlg.GetFileName().str(), c.name_);
    EXPECT_EQ(dlg.GetFileExt().str(), c.ext);
    EXPECT_EQ(dlg.GetFileTitle().str(), c.title);
}

// The extension is what follows the last dot of the file name alone: "/tmp/fw.v2.bin" gives "bin"
// and the title "fw.v2", while the dot in "/tmp/a.b/file" gives none. A default extension is added
// only when saving and only to a name without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookAnswers,
    ::testing::Values(AnswerCase{"OpenAPath", TRUE, nullptr, L"/home/u/lang/de-DE.cfg", IDOK, L"/home/u/lang/de-DE.cfg", L"de-DE.cfg", L"cfg", L"de-DE"},
                      AnswerCase{"Cancel", TRUE, nullptr, std::nullopt, IDCANCEL, L"", L"", L"", L""},
                      AnswerCase{"AnEmptyPathIsACancel", TRUE, nullptr, L"", IDCANCEL, L"", L"", L"", L""},
                      AnswerCase{"ANameWithoutExtension", TRUE, nullptr, L"/tmp/README", IDOK, L"/tmp/README", L"README", L"", L"README"},
                      AnswerCase{"ADotInTheFolderOnly", TRUE, nullptr, L"/tmp/a.b/file", IDOK, L"/tmp/a.b/file", L"file", L"", L"file"},
                      AnswerCase{"TheLastDotCounts", TRUE, nullptr, L"/tmp/fw.v2.bin", IDOK, L"/tmp/fw.v2.bin", L"fw.v2.bin", L"bin", L"fw.v2"},
                      AnswerCase{"SaveAddsTheDefaultExtension", FALSE, L"csv", L"/tmp/devices", IDOK, L"/tmp/devices.csv", L"devices.csv", L"csv", L"devices"},
                      AnswerCase{"DefaultExtensionWithItsDot", FALSE, L".csv", L"/tmp/devices", IDOK, L"/tmp/devices.csv", L"devices.csv", L"csv", L"devices"},
                      AnswerCase{"SaveKeepsAnExtensionGiven", FALSE, L"csv", L"/tmp/devices.txt", IDOK, L"/tmp/devices.txt", L"devices.txt", L"txt", L"devices"},
                      AnswerCase{"OpenAddsNoExtension", TRUE, L"csv", L"/tmp/devices", IDOK, L"/tmp/devices", L"devices", L"", L"devices"}),
    [](const ::testing::TestParamInfo<AnswerCase>& i) { return i.param.name; });

TEST_F(FileDialog, WithoutTheHookThePlatformDialogAsks) {
    QString filter;
    // The action has to be registered before DoModal, which doesn't return until something closes
    // the dialog. Here reject() does that and yields IDCANCEL.
    guitest::WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        filter = dlg->nameFilters().join(QStringLiteral(";;"));
        dlg->reject();
    });
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"Config files (*.cfg)|*.cfg||");
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(filter, QStringLiteral("Config files (*.cfg)"));
}

struct FilterCase {
    const wchar_t* windows;
    const char* qt;
};

// Labels and patterns alternate between bars. Patterns given in the label are replaced by those of
// the pattern part, so "Images|*.bin;*.img||" becomes "Images (*.bin *.img)", and "*.*" becomes
// "*". A label with no pattern part gives an empty filter.
TEST(FileDialogFilter, TakesTheWindowsForm) {
    const FilterCase cases[] = {
        {L"Text (*.cfg)|*.cfg||", "Text (*.cfg)"},
        {L"Config files (*.cfg)|*.cfg||", "Config files (*.cfg)"},
        {L"CSV (*.csv)|*.csv|All files (*.*)|*.*||", "CSV (*.csv);;All files (*)"},
        {L"Images|*.bin;*.img||", "Images (*.bin *.img)"},
        {L"Images (*.bin; *.img)|*.bin;*.img|", "Images (*.bin *.img)"},
        {L"", ""},
        {L"No patterns", ""},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(CFileDialog::QtFilter(c.windows), QString::fromUtf8(c.qt)) << QString::fromStdWString(c.windows).toStdString();
}

} // namespace
