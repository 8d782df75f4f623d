// The AP Wizard hand-off with a stand-in tool that records its folder and arguments: the two
// registry views, no rows, the list file against a golden file, a temporary folder with a space,
// a link planted at the file's name, two clicks in one second, and lists that cannot be written.
#include "mainwnd/ApwHandOff.h"

#include "ApwSurroundings.h"
#include "TestDevices.h"
#include "app/RegistryAccess.h"
#include "core/base/TulLog.h"
#include "platform/msxml/XmlDocument.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/SmallFileSystem.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace listtest;
namespace fs = std::filesystem;

// folder + "/tul-exports_YYYYMMDD-hhmmss.xml".
bool IsListPath(const std::string& path, const std::string& folder) {
    // The name holds 15 characters between head and tail: eight digits, a dash, six digits, as in
    // "20240131-235959".
    const std::string head = folder + "/tul-exports_", tail = ".xml";
    // The exact length keeps head and tail from overlapping and makes the substr below valid. A
    // path with a further folder or a counter in it fails here.
    if (path.size() != head.size() + 15 + tail.size() || !path.starts_with(head) || !path.ends_with(tail)) return false;
    const std::string stamp = path.substr(head.size(), 15);
    // Index 8 must be the dash and the others digits. Only the shape is checked, so
    // "99999999-999999" would pass as well.
    for (size_t i = 0; i < stamp.size(); ++i)
        if (i == 8 ? stamp[i] != '-' : !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
    return true;
}

// What the tool wrote to record.txt. The count line between the folder and the arguments is
// compared in Wait and not kept.
struct Record {
    std::string folder;
    std::vector<std::string> args;
};

// googletest makes a new fixture object for each test, so folder, environment variables, registry
// and log start afresh every time.
class ApwHandOffTest : public ::testing::Test {
protected:
    std::string TempFolder() const { return m_env.TempFolder(); }
    std::string Log() const { return m_env.Log(); }
    static void Register(HKEY (*open)(HKEY, const wchar_t*, bool, bool), const std::wstring& path) {
        ApwSurroundings::Register(open, path);
    }

    // Blocks until the tool has exited before reading, because the tool renames its record into
    // place as its last step. A child that did not start fails the test and gives an empty Record,
    // with no wait on its exit status.
    Record Wait(process::Child child) const {
        EXPECT_TRUE(child) << child.error;
        if (!child) return {};
        child.exitStatus.wait();
        std::istringstream in(m_dir.Read("tool dir/record.txt"));
        Record r;
        std::string count, line;
        std::getline(in, r.folder);
        std::getline(in, count);
        while (std::getline(in, line)) r.args.push_back(line);
        // An argument with a line break in it would be read as two lines. The tool's own count
        // then differs from the lines read and shows it.
        EXPECT_EQ(count, std::to_string(r.args.size()));
        return r;
    }

    // Every file below the temporary folder.
    std::vector<std::string> TempFiles() const {
        // The walk is recursive so that a list put in a folder of its own is found too. The order
        // of the entries is unspecified, so compare the result directly only when at most one file
        // is expected.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(TempFolder()))
            if (!e.is_directory()) files.push_back(e.path().string());
        return files;
    }

    // m_env must stay the first member: the two references below bind to its members, and members
    // are initialised in order of declaration.
    ApwSurroundings m_env;
    TempDir& m_dir = m_env.dir;
    const std::wstring& m_tool = m_env.tool;
};

TEST_F(ApwHandOffTest, TheToolIsFoundIn64BitViewThenThe32BitOne) {
    struct Case {
        const char* name;
        bool in64, in32;
        bool found;
        // Texts that must appear in this order in what the call logs.
        std::vector<std::string> logged;
        const char* notLogged;
    };
    const std::string tool = text::ToUtf8(m_tool);
    const Case cases[] = {
        {"64-bit only", true, false, true, {"APW x64 FullPath = " + tool}, "APW x86"},
        {"32-bit only", false, true, true, {"APW x64 FullPath = \r\n", "APW x86 FullPath = " + tool}, nullptr},
        {"both: the 64-bit path", true, true, true, {"APW x64 FullPath = " + tool}, "APW x86"},
        {"neither", false, false, false, {"APW x64 FullPath = \r\n", "APW x86 FullPath = \r\n"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an empty registry folder in place of the fixture's. Otherwise a path
        // registered by an earlier case would still be found in the "neither" case.
        TempDir registry;
        ::setenv("TUL_REGISTRY_ROOT", registry.Path("registry").c_str(), 1);
        if (c.in64) Register(RegOpenOrCreateKey64, m_tool);
        // With both views filled, the 32-bit one gets another path, so the result tells which view
        // answered.
        if (c.in32) Register(RegOpenOrCreateKey32, c.in64 ? L"/nowhere/apw32" : m_tool);
        // The log grows over all the cases, so only the part added by this call is looked at.
        const size_t logStart = Log().size();
        EXPECT_EQ(FindApwTool(), c.found ? m_tool : L"");
        const std::string log = Log().substr(logStart);
        size_t at = 0;
        for (const std::string& line : c.logged) {
            // Each search starts where the last text was found, which checks the order as well as
            // the presence. After a miss the position is npos, and the later searches miss too.
            at = log.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        }
        // A path found in the 64-bit view must end the search before the 32-bit view is read and
        // logged.
        if (c.notLogged) {
            EXPECT_EQ(log.find(c.notLogged), std::string::npos) << log;
        }
    }
}

TEST_F(ApwHandOffTest, NoRowsStartTheToolAloneInItsFolder) {
    const Record r = Wait(HandOffToApw(m_tool, L"adapter", {}));
    EXPECT_EQ(r.folder, m_dir.Path("tool dir"));
    EXPECT_TRUE(r.args.empty());
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_NE(Log().find("call APW not param."), std::string::npos);
}

TEST_F(ApwHandOffTest, TheListOfTheAccessPointsReachesTheTool) {
    const auto rows = ThreeApRows();
    // The "&" and "<lab>" in the adapter name must be escaped in the XML; the comparison with the
    // golden file below covers that.
    const Record r = Wait(HandOffToApw(m_tool, L"Test adapter & <lab>", Pointers(rows)));
    EXPECT_EQ(r.folder, m_dir.Path("tool dir"));
    ASSERT_EQ(r.args.size(), 2u);
    EXPECT_EQ(r.args[0], "-aplist");
    // The path arrives whole, space and all.
    EXPECT_TRUE(IsListPath(r.args[1], TempFolder())) << r.args[1];
    // The one file below the temporary folder is the very file named in the argument.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{r.args[1]});
    const auto bytes = m_dir.Read(fs::relative(r.args[1], m_dir.Path()).string());
    // TUL_SOURCE_DIR must be set for the test run, since a std::string cannot be made from a null
    // pointer. Binary mode keeps the CR LF line ends as they are.
    std::ifstream in(std::string(std::getenv("TUL_SOURCE_DIR")) + "/tests/fixtures/xml/aplist-three-rows.xml",
                     std::ios::binary);
    EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(in), {}));
    struct stat st {};
    ASSERT_EQ(::stat(r.args[1].c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IRUSR);
    EXPECT_NE(Log().find("call APW szParam " + r.args[1]), std::string::npos);
}

TEST_F(ApwHandOffTest, RowsWithoutAccessPointsGiveAnEmptyRoot) {
    // The row is a device of type 1, a switch. The list of rows is not empty, yet no device
    // element is written and the file still comes out with its root.
    auto sw = NumberedDevice(1);
    sw->SetDeviceType(1);
    std::vector<ovDevice*> rows = {sw.get()};
    const std::wstring path = WriteApwList(text::FromUtf8(TempFolder()), L"list.xml", L"nic", rows);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(m_dir.Read("temp dir/list.xml"),
              "<?xml version='1.0' encoding='utf-8'?>\r\n<resources nic-desc=\"nic\">\r\n</resources>\r\n");
}

TEST_F(ApwHandOffTest, LongTextsAreCutTo259Characters) {
    auto ap = NumberedDevice(1);
    ap->SetDeviceType(2);
    // Model and adapter name are 300 characters each. The limit counts characters and not UTF-8
    // bytes: 259 times U+00E9 takes 518 bytes in the file. Loading the document back compares the
    // decoded texts.
    ap->SetModel(std::string(300, 'm'));
    std::vector<ovDevice*> rows = {ap.get()};
    const std::wstring path = WriteApwList(text::FromUtf8(TempFolder()), L"long.xml", std::wstring(300, L'\u00e9'), rows);
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(path));
    EXPECT_EQ(doc.DocumentElement().GetNamedItem(L"nic-desc"), std::wstring(259, L'\u00e9'));
    EXPECT_EQ(doc.DocumentElement().SelectSingleNode(L"device").GetNamedItem(L"model"), std::wstring(259, L'm'));
}

TEST_F(ApwHandOffTest, ALinkPlantedAtTheNameIsNeitherFollowedNorReplaced) {
    m_dir.Write("victim", "keep me");
    fs::create_symlink(m_dir.Path("victim"), TempFolder() + "/planted.xml");
    const auto rows = ThreeApRows();
    // The path returned can differ from folder plus name, so callers must use it and not build
    // their own. Here the file lands one folder deeper, under the same name.
    const std::wstring path = WriteApwList(text::FromUtf8(TempFolder()), L"planted.xml", L"nic", Pointers(rows));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(m_dir.Read("victim"), "keep me");
    EXPECT_TRUE(fs::is_symlink(TempFolder() + "/planted.xml"));
    const fs::path written = text::ToUtf8(path);
    EXPECT_EQ(written.filename(), "planted.xml") << "the name form stays";
    EXPECT_EQ(written.parent_path().parent_path(), TempFolder());
    EXPECT_EQ(fs::status(written.parent_path()).permissions(), fs::perms::owner_all) << "a private folder";
    EXPECT_NE(m_dir.Read(fs::relative(written, m_dir.Path()).string()).find("<resources"), std::string::npos);
}

TEST_F(ApwHandOffTest, TwoClicksInOneSecondGiveTwoFiles) {
    const auto rows = ThreeApRows();
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give 2024 and "01" in the name.
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    const std::wstring name = ApwListName(t);
    EXPECT_EQ(name, L"tul-exports_20240131-235959.xml");
    const std::wstring first = WriteApwList(text::FromUtf8(TempFolder()), name, L"nic", Pointers(rows));
    // The name is taken by the first call, so the second must find another path and leave the
    // first file in place, where a tool may still be reading it.
    const std::wstring second = WriteApwList(text::FromUtf8(TempFolder()), name, L"nic", Pointers(rows));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(TempFiles().size(), 2u);
}

TEST_F(ApwHandOffTest, AListThatCannotBeWrittenStartsTheToolAlone) {
    ::setenv("TMPDIR", m_dir.Path("missing").c_str(), 1);
    // TMPDIR now names a folder that does not exist. The hand-off must not create it, and it still
    // starts the tool, only without arguments.
    const auto rows = ThreeApRows();
    const Record r = Wait(HandOffToApw(m_tool, L"nic", Pointers(rows)));
    EXPECT_TRUE(r.args.empty());
    EXPECT_FALSE(fs::exists(m_dir.Path("missing")));
    EXPECT_NE(Log().find("cannot create the AP list"), std::string::npos);
    EXPECT_EQ(Log().find("call APW szParam"), std::string::npos);
}

// A full file system: the file is made, the document does not fit, and nothing stays.
TEST_F(ApwHandOffTest, AListThatDoesNotFitLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string full = m_dir.Path("full");
    fs::create_directory(full);
    const SmallFileSystem fs4k(full, "4k");
    ASSERT_TRUE(fs4k.Mounted());
    {
        // The inner block closes the stream, so its buffered bytes reach the disk before the list
        // is written. 64 KiB cannot fit into 4k; the filler takes what room there is, and its own
        // failure does not matter.
        std::ofstream filler(full + "/filler", std::ios::binary);
        filler << std::string(64 * 1024, 'x');
    }
    const auto rows = ThreeApRows();
    EXPECT_TRUE(WriteApwList(text::FromUtf8(full), L"list.xml", L"nic", Pointers(rows)).empty());
    // The file was created before the write failed, so it has to be removed again and not left
    // empty or cut short.
    EXPECT_FALSE(fs::exists(full + "/list.xml"));
    EXPECT_NE(Log().find("cannot save the AP list"), std::string::npos);
}

} // namespace
