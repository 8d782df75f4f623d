// The main window's CSV export and AP Wizard hand-off, from their buttons: the save dialog's
// settings, the file against the golden files (also after dragging columns and in another
// display language), an empty list, paths that cannot be written and their error box; the tool
// found in either registry view or not at all, no rows, the list of the access points in row
// order, a temporary folder with a space, links planted at the coming names, two clicks at once.
#include "app/RegistryAccess.h"
#include "core/runtime/ovEnv.h"
#include "mainwnd/DeviceCells.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/msxml/XmlDocument.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/LangFolder.h"
#include "tests/gui/LoggedWindow.h"
#include "tests/gui/TestEnv.h"
#include "tests/unit/mainwnd/ApwSurroundings.h"
#include "tests/unit/mainwnd/TestDevices.h"
#include "tests/unit/platform/win32/SmallFileSystem.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <QTest>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mwtest;
namespace fs = std::filesystem;

namespace {

// Both sides are compared byte for byte, so the file is read in binary mode. A golden file that
// cannot be opened yields a text with its name, so the failed comparison says what is missing
// instead of matching an empty export. TUL_SOURCE_DIR must be set, since a std::string cannot be
// built from a null getenv result.
std::string Golden(const std::string& name) {
    std::ifstream in(std::string(std::getenv("TUL_SOURCE_DIR")) + "/tests/fixtures/" + name, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing golden file " + name + ")";
}

struct Window : LoggedWindow {
    // The records become the factory's, each with a row, in this order.
    std::vector<ovDevice*> List(std::vector<std::unique_ptr<ovDevice>> records) {
        std::vector<ovDevice*> rows;
        for (auto& d : records) {
            // The raw pointer is noted first, because release() leaves the unique_ptr empty and
            // the row and the caller still need the address. The returned pointers stay the
            // factory's; callers must not delete them.
            rows.push_back(d.get());
            app.factory->AddDevice(d.release());
            EXPECT_EQ(dlg->AddDeviceRow(rows.back()), 1);
        }
        return rows;
    }
    // The tests read results right after this returns, so whatever a click opens needs its hook or
    // script in place beforehand; a modal box with nobody to close it would hold the test up.
    void Click(UINT id) { QTest::mouseClick(dlg->GetDlgItem(static_cast<int>(id))->Widget(), Qt::LeftButton); }

};

// ---- CSV export ----

struct Export : Window {
    void SetUp() override {
        Window::SetUp();
        // Stands in for the user at the save dialog: it records how the dialog was set up, then
        // returns the test's answer. It reads the member at call time, so a test can change the
        // answer before each click.
        CFileDialog::SetAnswerHook([this](const CFileDialog& d) -> std::optional<std::wstring> {
            asked.push_back({d.IsOpenDialog(), d.GetFlags(), d.GetFilter(), d.GetInitialFileName()});
            return answer;
        });
    }
    void TearDown() override {
        // The hook is shared by all file dialogs and captures this fixture, so left in place it
        // would point at a destroyed object once the test is over.
        CFileDialog::SetAnswerHook({});
        Window::TearDown();
    }
    // Clicks Export with the path as the user's choice; the box that follows is closed and
    // recorded.
    std::vector<DialogScript::Seen> ExportTo(std::optional<std::wstring> path) {
        // The hook reads the answer during the click, so it is set first. The script must also
        // exist before the click, because its timer is what closes the result box.
        answer = std::move(path);
        DialogScript script(dlg.get());
        script.Then([](QWidget* box) {
            // The test's name is part of the picture's name, so the tests do not overwrite each
            // other's shots.
            guitest::Shot(box, std::string("csv_export_box_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            ClickButton(box, IDOK);
        });
        Click(4107);
        return script.Dialogs();
    }
    std::string File(const std::string& name) { return dir.Read(name); }

    // One entry per save dialog, copied while the hook runs, so the number of entries also tells
    // how often the dialog was shown.
    struct Asked {
        bool open;
        DWORD flags;
        std::wstring filter, fileName;
    };
    TempDir dir;
    // An empty optional means that the user cancels the dialog.
    std::optional<std::wstring> answer;
    std::vector<Asked> asked;
};

const std::wstring kSuccessTitle = L"Success!", kSuccessMessage = L"File is exported successfully to your local drive.";
const std::wstring kErrorTitle = L"Error!", kErrorMessage = L"Failed to export CSV file.";

TEST_F(Export, ThreeDevicesInTheGoldenFile) {
    List(listtest::ThreeCsvDevices());
    const auto seen = ExportTo(dir.WPath("devices"));
    // Stops the test here if no dialog came, so asked[0] is not read from an empty vector.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].flags, 0x806u);
    EXPECT_EQ(asked[0].filter, L"Comma Separated Value File (*.csv)|*.csv||");
    EXPECT_EQ(asked[0].fileName, L"tul.csv");
    // The dialog adds the extension.
    EXPECT_EQ(File("devices.csv"), Golden("csv/three-devices.csv"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kSuccessTitle);
    EXPECT_EQ(seen[0].message, kSuccessMessage);
}

TEST_F(Export, DraggedColumnsKeepTheFilesOrder) {
    List(listtest::ThreeCsvDevices());
    CMainListCtrl& list = dlg->DeviceList();
    // Model goes to the last place, then IPv6 to place 2. The place of IPv6 is looked up after the
    // first move, because that move shifts the columns it passes.
    list.ShiftLCol(list.FindColFrmMask(COL_MODEL), list.GetColumnCount() - 1);
    list.ShiftRCol(2, list.FindColFrmMask(COL_IPV6));
    // The expected file is the same one as for undragged columns, so without this check the test
    // would also pass if the moves had done nothing.
    ASSERT_EQ(list.FindMaskFrmCol(2), COL_IPV6);
    ExportTo(dir.WPath("dragged.csv"));
    EXPECT_EQ(File("dragged.csv"), Golden("csv/three-devices.csv"));
}

// Rows in the order on screen: after a sort by IP Address the switch (192.168.1.1) comes last
// but one, the access point without an address last.
TEST_F(Export, RowsInTheirOrderOnScreen) {
    List(listtest::ThreeCsvDevices());
    dlg->DeviceList().Sort(dlg->DeviceList().SubItemOf(COL_IP), TRUE);
    ExportTo(dir.WPath("sorted.csv"));
    const std::string file = File("sorted.csv");
    // The rows are told apart by their MAC addresses, whose offsets in the text give the order of
    // the lines.
    const size_t first = file.find("02-00-00-00-00-03"), second = file.find("02-00-00-00-00-02"), third = file.find("00-1A-2B-3C-4D-5E");
    // npos is the largest size_t, so this check and the two comparisons together prove that all
    // three addresses were found: a missing first or second one could not be less than its
    // successor.
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

// Titles and boxes in the display language; the dialog's filter stays the built-in one.
TEST_F(Export, TitlesInTheDisplayLanguage) {
    guitest::LangFolder folder;
    // The Location title holds quotation marks to show how they are escaped: Standort "B" must
    // become "Standort ""B""" in the file. The filter is translated too, so that the check below
    // can tell that the dialog does not take it up.
    folder.Install("de-DE.cfg", L"[de-DE]\r\nIDS_COL_TYPE=Typ\r\nIDS_COL_MODEL=Modell\r\nIDS_COL_FW_VER=Firmware\r\n"
                                L"IDS_COL_MAC=MAC-Adresse\r\nIDS_COL_IPV4=IP-Adresse\r\nIDS_COL_SYSNAME=Systemname\r\n"
                                L"IDS_COL_LOCATION=Standort \"B\"\r\nIDS_COL_SN=Seriennummer\r\nIDS_COL_HWVERSION=Hardware\r\n"
                                L"IDS_COL_IPV6=IPv6-Adresse\r\nIDS_CSV_FILES_FILTER=Kommagetrennt (*.csv)|*.csv||\r\n"
                                L"IDS_COMMON_SUCCESS_TITLE=Erfolg!\r\n");
    app.lang = folder.Load(L"de-DE");
    const auto seen = ExportTo(dir.WPath("de.csv"));
    EXPECT_EQ(asked.at(0).filter, L"Comma Separated Value File (*.csv)|*.csv||");
    // No device was listed, so the whole file is the UTF-8 byte order mark and one line of quoted
    // titles, ended by CR LF.
    EXPECT_EQ(File("de.csv"), "\xEF\xBB\xBF\"Typ\",\"Modell\",\"Firmware\",\"MAC-Adresse\",\"IP-Adresse\",\"Systemname\","
                              "\"Standort \"\"B\"\"\",\"Seriennummer\",\"Hardware\",\"IPv6-Adresse\"\r\n");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, L"Erfolg!");
}

TEST_F(Export, AnEmptyListGivesTheTitleLineAndSuccess) {
    const auto seen = ExportTo(dir.WPath("empty.csv"));
    const std::string golden = Golden("csv/three-devices.csv");
    // find gives the offset of the CR, and adding 2 keeps the CR LF as well. Should the golden
    // file be missing, npos + 2 wraps round to 1 and the expected text is a lone "(", so the test
    // still fails.
    EXPECT_EQ(File("empty.csv"), golden.substr(0, golden.find("\r\n") + 2));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kSuccessTitle);
}

TEST_F(Export, CancelWritesNothing) {
    List(listtest::ThreeCsvDevices());
    // ExportTo is not used, as no box is expected after a cancel. The empty answer makes the hook
    // report the cancel.
    answer.reset();
    Click(4107);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(Export, AFolderAsThePathGivesTheErrorBox) {
    List(listtest::ThreeCsvDevices());
    // A folder cannot be opened for writing even by root, whereas a file without write permission
    // could be, so this failure does not depend on who runs the tests.
    fs::create_directory(dir.Path("folder.csv"));
    const auto seen = ExportTo(dir.WPath("folder.csv"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kErrorTitle);
    EXPECT_EQ(seen[0].message, kErrorMessage);
    EXPECT_TRUE(fs::is_directory(dir.Path("folder.csv")));
}

// A full disk: the error box, and the earlier file stays whole.
TEST_F(Export, AFullDiskGivesTheErrorBoxAndKeepsTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string full = dir.Path("full");
    fs::create_directory(full);
    // Being a local, this is destroyed before the fixture's folder that it is mounted in. The
    // check that it is mounted matters, because otherwise the export would go to the ordinary disk
    // and succeed.
    const SmallFileSystem fs16k(full, "16k");
    ASSERT_TRUE(fs16k.Mounted());
    // Both streams are temporaries and close at the end of their statement, so the old file and
    // the filler are on the disk before the export starts.
    std::ofstream(full + "/tul.csv") << "old";
    std::ofstream(full + "/filler", std::ios::binary) << std::string(8 * 1024, 'x');
    std::vector<std::unique_ptr<ovDevice>> many;
    // 59 devices with names of 200 letters make 11,800 bytes of names alone, while the 8 KiB
    // filler leaves at most 8,192 bytes of the 16 KiB. The export therefore runs out of room.
    for (BYTE i = 1; i < 60; ++i) {
        many.push_back(listtest::NumberedDevice(i));
        many.back()->SetSystemName(std::wstring(200, L'n'));
    }
    List(std::move(many));
    const auto seen = ExportTo(text::FromUtf8(full + "/tul.csv"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, kErrorMessage);
    EXPECT_EQ(dir.Read("full/tul.csv"), "old");
}

// ---- AP Wizard hand-off ----

struct Handoff : Window {
    // The hand-off's lines are read as the log file holds them.
    void SetUp() override {
        Window::SetUp();
        // Set after the base class has finished its setup, so this logger is the one in force when
        // the test clicks.
        SetTulLogger(&env.logger);
    }
    // What the stand-in tool recorded: its folder, the count of its arguments, each argument.
    std::vector<std::string> Started() {
        const std::string record = env.RecordPath();
        // The tool is a process of its own and may write its record after the click has returned,
        // hence the wait. If it does not start, the result is empty and the callers' size checks
        // fail.
        EXPECT_TRUE(guitest::WaitFor([&] { return fs::exists(record); })) << "the tool did not start";
        std::ifstream in(record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // Removed so that a second call waits for the next start instead of reading this record
        // again.
        fs::remove(record);
        return lines;
    }
    // Searches subfolders too, since the list may lie in a private folder. Symbolic links are left
    // out, so planted ones do not count as files.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(env.TempFolder()))
            if (!e.is_directory() && !e.is_symlink()) files.push_back(e.path().string());
        return files;
    }

    listtest::ApwSurroundings env;
    // These refer into env and so must stay declared after it.
    TempDir& dir = env.dir;
    const std::wstring& tool = env.tool;
};

TEST_F(Handoff, TheToolIn64BitViewGetsTheListOfTheAccessPoints) {
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey64, tool);
    List(listtest::ThreeApRows());
    Click(4011);
    const std::vector<std::string> started = Started();
    // Four lines are the folder, the count "2" and the two arguments.
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[0], env.ToolFolder());
    EXPECT_EQ(started[1], "2");
    EXPECT_EQ(started[2], "-aplist");
    // The path arrives whole, space and all; without a current adapter "nic-desc" is empty.
    const std::vector<std::string> files = TempFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(started[3], files[0]);
    // With no name taken, the list lies directly in the temporary folder; the test with planted
    // links expects it one folder deeper.
    EXPECT_EQ(fs::path(files[0]).parent_path(), env.TempFolder());
    std::ifstream in(files[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Golden("xml/aplist-window.xml"));
    const std::string log = env.Log();
    EXPECT_NE(log.find("APW x64 FullPath = " + text::ToUtf8(tool)), std::string::npos) << log;
    // The search ends with the hit in the 64-bit view, so no line is logged for the 32-bit one.
    EXPECT_EQ(log.find("APW x86"), std::string::npos) << log;
    EXPECT_NE(log.find("call APW szParam " + files[0]), std::string::npos) << log;
}

TEST_F(Handoff, TheToolIn32BitViewOnly) {
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey32, tool);
    List(listtest::ThreeApRows());
    Click(4011);
    EXPECT_EQ(Started().size(), 4u);
    const std::string log = env.Log();
    // The line end straight after "= " means that the 64-bit view gave an empty path. Comparing
    // the two offsets then shows that this view was asked first.
    const size_t x64 = log.find("APW x64 FullPath = \r\n"), x86 = log.find("APW x86 FullPath = " + text::ToUtf8(tool));
    EXPECT_NE(x64, std::string::npos) << log;
    EXPECT_NE(x86, std::string::npos) << log;
    EXPECT_LT(x64, x86);
}

TEST_F(Handoff, WithoutTheToolTheNoticeAndNothingStarted) {
    List(listtest::ThreeApRows());
    guitest::ModalScript script;
    // Scripted before the click, because the notice is modal and must be closed from inside its
    // own event loop.
    script.Then(1013, [](QWidget* notice) {
        guitest::Shot(notice, "apw_notice");
        ClickButton(notice, IDOK);
    });
    Click(4011);
    // Proves that the notice really came; a click that did nothing at all would also leave no
    // record and no file.
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(fs::exists(env.RecordPath()));
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_NE(env.Log().find("APW x86 FullPath = \r\n"), std::string::npos);
}

TEST_F(Handoff, NoRowsStartTheToolAlone) {
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey64, tool);
    Click(4011);
    // Two lines mean a start without arguments: the folder and the count "0".
    EXPECT_EQ(Started(), (std::vector<std::string>{env.ToolFolder(), "0"}));
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_NE(env.Log().find("call APW not param."), std::string::npos);
}

// Links planted at the names of the next seconds: their target stays untouched, the list goes
// into a private folder of its own under the same name form.
TEST_F(Handoff, LinksPlantedAtTheComingNamesAreNotFollowed) {
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey64, tool);
    List(listtest::ThreeApRows());
    dir.Write("victim", "keep me");
    const std::time_t now = std::time(nullptr);
    // The file name holds the local time to the second, which cannot be known before the click.
    // Links for now to now + 4 cover it: planted from 12:00:00, a click at 12:00:03 meets the link
    // ending in 120003.xml. A later click would miss them, and the folder check below would fail.
    for (int s = 0; s < 5; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "tul-exports_%Y%m%d-%H%M%S.xml", &local);
        fs::create_symlink(dir.Path("victim"), env.TempFolder() + "/" + name);
    }
    Click(4011);
    const std::vector<std::string> started = Started();
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(dir.Read("victim"), "keep me");
    const fs::path list = started[3];
    // Two levels up to the temporary folder: the list lies in a subfolder, not beside the links.
    EXPECT_EQ(list.parent_path().parent_path(), env.TempFolder());
    EXPECT_TRUE(list.filename().string().starts_with("tul-exports_")) << list;
    std::ifstream in(list, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), Golden("xml/aplist-window.xml"));
}

TEST_F(Handoff, TwoClicksAtOnceGiveTwoFiles) {
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey64, tool);
    List(listtest::ThreeApRows());
    Click(4011);
    // Read before the second click, since both starts record to the same path. The clicks can fall
    // within one second, where the time in the name alone would not tell the two lists apart.
    const std::vector<std::string> first = Started();
    Click(4011);
    const std::vector<std::string> second = Started();
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_NE(first[3], second[3]);
    EXPECT_EQ(TempFiles().size(), 2u);
}

// The list carries the current adapter's description.
TEST_F(Handoff, TheCurrentAdapterNamesTheList) {
    if (!EnterTestNetwork()) GTEST_SKIP() << "needs root for a network namespace";
    app.env = NewTestEnv(true, false);
    // Without an adapter the description would be empty and the comparison below would have
    // nothing to show.
    ASSERT_NE(app.env->GetCurrentAdapter(), nullptr);
    listtest::ApwSurroundings::Register(RegOpenOrCreateKey64, tool);
    List(listtest::ThreeApRows());
    Click(4011);
    const std::vector<std::string> started = Started();
    ASSERT_EQ(started.size(), 4u);
    XmlDocument doc;
    // Parsed rather than compared with a golden file, because the expected description comes from
    // the adapter at run time.
    ASSERT_TRUE(doc.Load(text::FromUtf8(started[3])));
    EXPECT_EQ(doc.DocumentElement().GetNamedItem(L"nic-desc"), app.env->GetCurrentAdapter()->m_strDescription);
    // The window is still open here, so the pointer is cleared at once and cannot lead it to the
    // deleted environment.
    DeleteTestEnv(app.env);
    app.env = nullptr;
}

} // namespace
