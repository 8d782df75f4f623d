// The CSV file: the bytes of three devices against a golden file, the formula guard, an empty
// list, and writing it (replacing an old file, a folder in the way, a full disk).
#include "mainwnd/CsvExport.h"

#include "TestDevices.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace listtest;
namespace fs = std::filesystem;

// The order is that of the columns in DeviceCsvFields: index 0 is the type, 1 the model, 9 the
// IPv6 addresses.
const CsvFields kEnglishTitles = {L"Type",        L"Model",    L"Firmware Version", L"MAC Address",
                                  L"IP Address",  L"System Name", L"Location",      L"Serial Number",
                                  L"Hardware Version", L"IPv6 Address"};

std::string Golden(const char* name) {
    // A file that cannot be read gives a text that matches no document, so the test fails with a
    // readable difference and not with an exception.
    auto bytes = atomicfile::ReadAll(std::string(std::getenv("TUL_SOURCE_DIR")) + "/tests/fixtures/csv/" + name);
    return bytes.value_or("(missing golden file)");
}

TEST(CsvExport, ThreeDevicesGiveTheGoldenFile) {
    const auto devices = ThreeCsvDevices();
    EXPECT_EQ(CsvDocument(kEnglishTitles, Pointers(devices)), Golden("three-devices.csv"));
}

TEST(CsvExport, AnEmptyListGivesTheMarkAndTheTitleLine) {
    const std::string bytes = CsvDocument(kEnglishTitles, {});
    // The mark is the three bytes of the UTF-8 byte order mark. What follows must equal the golden
    // file's beginning over the same length, which is its title line.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(3), Golden("three-devices.csv").substr(3, bytes.size() - 3));
    EXPECT_EQ(bytes.find("\r\n"), bytes.size() - 2) << "one line, ended by CR LF";
}

TEST(CsvExport, TitlesAreQuotedLikeValues) {
    // A quote inside a value is doubled, and empty fields are still quoted. "=x" stays as it is,
    // since CsvLine quotes but adds no guard. The expected literal is split after \x9C because
    // "be" would otherwise be read as more hex digits.
    const CsvFields titles = {L"Typ", L"Mod\"ell", L"\u00DCber", L"", L"", L"", L"", L"", L"", L"=x"};
    EXPECT_EQ(CsvLine(titles), "\"Typ\",\"Mod\"\"ell\",\"\xC3\x9C" "ber\",\"\",\"\",\"\",\"\",\"\",\"\",\"=x\"\r\n");
}

TEST(CsvExport, FormulaGuard) {
    struct Case {
        const wchar_t* value;
        const wchar_t* written;
    };
    // Only the first character decides: = + - @, tab and CR get an apostrophe in front. A leading
    // space, LF or apostrophe leaves the text alone, even with "=" as the second character.
    const Case cases[] = {
        {L"=1+2", L"'=1+2"}, {L"+1", L"'+1"},   {L"-1", L"'-1"}, {L"@SUM(A1)", L"'@SUM(A1)"},
        {L"\tx", L"'\tx"},   {L"\rx", L"'\rx"}, {L"a=b", L"a=b"}, {L"", L""},
        {L"'x", L"'x"},      {L" =x", L" =x"},  {L"\nx", L"\nx"},
    };
    for (const Case& c : cases) EXPECT_EQ(GuardFormula(c.value), c.written) << testing::PrintToString(std::wstring(c.value));
}

TEST(CsvExport, OnlyTheDevicesTextsAreGuarded) {
    auto d = NumberedDevice(9);
    d->SetModel("\r\n=model");
    d->SetFwVersion("-fw");
    // The system name keeps its CR, unlike the model, and so gets the guard for it.
    d->SetSystemName(std::wstring_view(L"\rname"));
    const CsvFields fields = DeviceCsvFields(*d);
    EXPECT_EQ(fields[0], L"0");
    EXPECT_EQ(fields[1], L"'=model") << "the line break goes first, then the guard";
    EXPECT_EQ(fields[2], L"'-fw");
    EXPECT_EQ(fields[3], L"02-00-00-00-00-09");
    EXPECT_EQ(fields[4], L"255.255.255.255");
    EXPECT_EQ(fields[5], L"'\rname");
    // Two IPv6 addresses share this column, joined by " / "; both are unset here.
    EXPECT_EQ(fields[9], L":: / ::");
}

TEST(CsvExport, DeviceKinds) {
    struct Case {
        DWORD type, mode;
        const wchar_t* kind;
    };
    // The mode counts for type 2 only: modes 2 and 3 give "4" and "3", and the others tried give
    // "2". Types 3 to 5 move up by one, so "4" stands for type 3 as well as for type 2 in mode 2.
    // Unknown types give "0".
    const Case cases[] = {{1, 7, L"1"}, {2, 1, L"2"}, {2, 2, L"4"}, {2, 3, L"3"}, {2, 7, L"2"},
                          {3, 0, L"4"}, {4, 0, L"5"}, {5, 0, L"6"}, {9, 1, L"0"}, {0, 0, L"0"}};
    for (const Case& c : cases) {
        auto d = NumberedDevice(1);
        d->SetDeviceType(c.type);
        d->SetApMode(c.mode);
        EXPECT_EQ(DeviceCsvFields(*d)[0], c.kind) << c.type << "/" << c.mode;
    }
}

class CsvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array and is copied to m_dir only afterwards.
        char pattern[] = "/tmp/tul-csv-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // The error_code form does not throw, so a failed clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::wstring Path(const char* name) const { return text::FromUtf8(m_dir + "/" + name); }
    std::string Read(const char* name) const { return atomicfile::ReadAll(m_dir + "/" + name).value_or("(none)"); }
    // Counts everything in the folder, so a temporary file left by the writer shows up.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {})); }

    std::string m_dir;
};

TEST_F(CsvFileTest, ANewFileAndAReplacedOne) {
    ASSERT_TRUE(WriteCsvFile(Path("tul.csv"), "first"));
    EXPECT_EQ(Read("tul.csv"), "first");
    struct stat st {};
    ASSERT_EQ(::stat((m_dir + "/tul.csv").c_str(), &st), 0);
    // The mask removes the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::chmod((m_dir + "/tul.csv").c_str(), 0600);
    // The old file was narrowed to 0600 first; a replacement with the mode of a new file would
    // open it to other users.
    ASSERT_TRUE(WriteCsvFile(Path("tul.csv"), "second, longer"));
    EXPECT_EQ(Read("tul.csv"), "second, longer");
    ASSERT_EQ(::stat((m_dir + "/tul.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its mode";
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(CsvFileTest, PathsThatCannotBeWritten) {
    // A folder in the way must be refused and survive. It is also the one entry counted at the
    // end.
    fs::create_directory(m_dir + "/folder.csv");
    EXPECT_FALSE(WriteCsvFile(Path("folder.csv"), "x"));
    EXPECT_TRUE(fs::is_directory(m_dir + "/folder.csv"));
    EXPECT_FALSE(WriteCsvFile(Path("missing/tul.csv"), "x"));
    EXPECT_FALSE(WriteCsvFile(L"", "x"));
    EXPECT_EQ(Entries(), 1u) << "nothing left behind";
}

// A small file system of our own that fills up: the old file stays whole.
TEST_F(CsvFileTest, AFullDiskKeepsTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    // The small file system is mounted over the test's folder. As a local it is destroyed before
    // TearDown removes that folder.
    const SmallFileSystem fs8k(m_dir, "8k");
    ASSERT_TRUE(fs8k.Mounted());
    ASSERT_TRUE(WriteCsvFile(Path("tul.csv"), "old"));
    // 64 KiB cannot fit into 8k. The old text must still be there, and the part written so far
    // must be gone.
    EXPECT_FALSE(WriteCsvFile(Path("tul.csv"), std::string(64 * 1024, 'x')));
    EXPECT_EQ(Read("tul.csv"), "old");
    EXPECT_EQ(Entries(), 1u);
}

} // namespace
