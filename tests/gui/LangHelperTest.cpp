// The display-language table: language files, fall-back to English, escapes, UTF-8 import,
// unsafe names, failed imports, stable handles and safe formatting of translated texts.
#include "app/CLangHelper.h"
#include "core/base/TulLog.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/TextCodec.h"
#include "tests/gui/GuiSupport.h"

#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// The bytes of a UTF-16 language file: the little-endian mark FF FE, then two bytes for each code
// unit. The start-up tests below show that a file needs this mark to be loaded.
std::string Utf16File(const std::wstring& text) { return std::string("\xFF\xFE") + text::ToUtf16Le(text); }
std::string Utf8File(const std::string& text) { return std::string("\xEF\xBB\xBF") + text; }

// Makes the parent folders first, so a test can put a file in the language folder before anything
// else has created it. Binary mode keeps the \r\n line ends and the marks as given, and the
// temporary stream is closed at the end of its statement, so the bytes can be read back as soon as
// this returns.
void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string and no error, so a caller that cuts the result
// up must check its size first.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test works in a data folder of its own. Files a test wants loaded at start-up go in with
// Install before Load, and whatever comes later has to go through an import. The process id and
// the test's name in the folder name keep test programs running at the same time apart.
class LangTable : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        m_root = fs::temp_directory_path() / ("tul_lang_" + std::to_string(::getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run with the same process id and test name may have left. A
        // folder that isn't there is no error.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // Has to come before LanguageFolder is asked below, or m_folder would point into another
        // data folder. The variable stays set after the test, and the next SetUp overwrites it.
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
        m_folder = fs::path(text::ToUtf8(CLangHelper::LanguageFolder()));
    }
    void TearDown() override { fs::remove_all(m_root); }

    void Install(const std::string& file, const std::wstring& text) { WriteFile(m_folder / file, Utf16File(text)); }
    // The section plays the part of the saved language setting. The lambda holds its own copy, so
    // the helper can ask for it at any time after Load has returned.
    std::unique_ptr<CLangHelper> Load(std::wstring section) {
        return std::make_unique<CLangHelper>([section] { return section; });
    }
    std::wstring Path(const std::string& name) const { return text::FromUtf8((m_folder / name).string()); }

    fs::path m_root;
    fs::path m_folder;
};

// Each line is a parsing case of its own: blanks round the equals sign, an empty text, a key in
// lower case with a quoted text, a doubled percent sign, and inserts given by number. The \\n is a
// backslash and an n in the file, which the table has to turn into a line break.
const std::wstring kGerman =
    L"[de-DE]\r\nIDS_LANGUAGE_NAME=Deutsch\r\nIDS_BTN_OK = Jawohl\r\nIDS_BTN_CANCEL=\r\nids_btn_yes=\"Ja\"\r\n"
    L"IDS_FW_IMG_PROGRESS=Firmware %d %%\r\nIDS_PWDDLG_DESC=Gerät : \\n%1% (%2%)\r\n";

TEST_F(LangTable, AnInstalledFileGivesItsTextsAndMissingKeysFallBackToEnglish) {
    Install("de-DE.cfg", kGerman);
    auto lang = Load(L"de-DE");
    struct Row {
        UINT id;
        std::wstring text;
    };
    // The texts have the ids 7001 to 7279. The ids just outside, 7000 and 7280, give an empty
    // string. An empty text in the file counts as missing, so 7030 falls back to the English
    // Cancel.
    for (const Row& r : std::vector<Row>{{7001, L"Deutsch"},
                                         {7029, L"Jawohl"},
                                         {7030, L"Cancel"},  // empty text
                                         {7031, L"Ja"},       // key case and quotes
                                         {7032, L"No"},       // missing key
                                         {7000, L""},
                                         {7280, L""},
                                         {7279, L"IPv6 Address"}})
        EXPECT_EQ(lang->GetString(r.id), r.text) << r.id;
    // The %d takes 42 and the doubled percent sign becomes one, so "Firmware %d %%" gives
    // "Firmware 42 %".
    EXPECT_EQ(lang->FormatString(7243, 42), L"Firmware 42 %");
    // Inserts are taken by number, and a percent sign before any other character yields just that
    // character. "%1% (%2%)" thus reads as insert 1, a blank, a bracket, insert 2 and the closing
    // bracket: "AP-1 (00-11)".
    EXPECT_EQ(lang->FormatMessageString(7082, L"AP-1", L"00-11"), L"Gerät : \nAP-1 (00-11)");
    // An id without a text formats to an empty string, whatever arguments come with it.
    EXPECT_EQ(lang->FormatString(7280, 1), L"");
    EXPECT_EQ(lang->FormatMessageString(7000, L"x"), L"");
}

// No file is installed here, so en-US names no loaded language. The built-in English isn't counted
// as one: the count is 0 and the texts still come. Selecting a language that isn't loaded answers
// 0.
TEST_F(LangTable, WithoutACurrentLanguageTheBuiltInTextsServe) {
    auto lang = Load(L"en-US");
    EXPECT_EQ(lang->GetCount(), 0);
    EXPECT_EQ(lang->GetString(7001), L"English (United States)");
    EXPECT_EQ(lang->FormatString(7196, L"xx"), L"Failed to import language file:\n\txx");
    EXPECT_EQ(lang->FormatMessageString(7241, 1, 99), L"The number of Locator LED timer should be 1~99.");
    EXPECT_EQ(lang->Select(L"de-DE"), 0);
}

// The first row fixes the order. The file text is a, two backslashes, n, b. With \n undone before
// the doubled backslash, the second backslash and the n become a line break and one backslash
// stays. The other way round, both backslashes would be used up and the text would be a, line
// break, b.
TEST(LangEscapes, AreUndoneInOrder) {
    struct Row {
        std::wstring in, out;
    };
    for (const Row& r : std::vector<Row>{{L"a\\\\nb", L"a\\\nb"},
                                         {L"\"\"\"\"", L"\"\""},
                                         {L"x\\ty\\rz", L"x\ty\rz"},
                                         {L"\\\\\\\\", L"\\\\"},
                                         {L"plain", L"plain"}})
        EXPECT_EQ(CLangHelper::UndoEscapes(r.in), r.out) << text::ToUtf8(r.in);
}

// The name ends at the last closing bracket, so "[a]b]" gives "a]b", and without a closing bracket
// there is no name. A missing opening bracket is forgiven: "abc]" gives "abc". A mark before the
// bracket and a carriage return after it are dropped.
TEST(LangNames, ComeFromTheFirstLine) {
    struct Row {
        std::wstring line, name;
    };
    for (const Row& r : std::vector<Row>{{L"[en-US]", L"en-US"},
                                         {L"\xFEFF[fr-FR]\r", L"fr-FR"},
                                         {L"[a]b]", L"a]b"},
                                         {L"[abc", L""},
                                         {L"abc]", L"abc"},
                                         {L"]x[", L""}})
        EXPECT_EQ(CLangHelper::NameFromFirstLine(r.line), r.name) << text::ToUtf8(r.line);
    struct Safe {
        std::wstring name;
        bool safe;
    };
    // A language name becomes a file name, so separators of both kinds, control characters, the
    // empty name and two dots in a row are refused, the last even inside a name as in "x..y".
    // Letters outside ASCII are allowed.
    for (const Safe& s : std::vector<Safe>{{L"de-DE", true},
                                           {L"Español", true},
                                           {L"", false},
                                           {L"..", false},
                                           {L"../x", false},
                                           {L"a/b", false},
                                           {L"a\\b", false},
                                           {L"tab\there", false},
                                           {L"x..y", false}})
        EXPECT_EQ(CLangHelper::IsSafeLanguageName(s.name), s.safe) << text::ToUtf8(s.name);
}

// Three files that must not load: one without a mark, one with the UTF-8 mark, which only an
// import converts, and one with the right mark but not the .cfg ending. The saved fr-FR then finds
// no language and the English OK serves.
TEST_F(LangTable, AFileWithoutTheMarkIsIgnoredAtStartUp) {
    WriteFile(m_folder / "fr-FR.cfg", "[fr-FR]\r\nIDS_BTN_OK=D'accord\r\n");
    WriteFile(m_folder / "it-IT.cfg", Utf8File("[it-IT]\r\nIDS_BTN_OK=Va bene\r\n"));
    Install("notes.txt", L"[nl-NL]\r\n");
    auto lang = Load(L"fr-FR");
    EXPECT_EQ(lang->GetCount(), 0);
    EXPECT_EQ(lang->HasLanguage(L"fr-FR"), 0);
    EXPECT_EQ(lang->GetString(7029), L"OK");
}

TEST_F(LangTable, AUtf8FileIsConvertedOnImport) {
    std::string longValue(600, 'x');
    fs::path source = m_root / "incoming.cfg";
    // The text holds what the conversion has to tidy: blanks round the equals signs, one of them
    // inside the value, a stray mark before a key in the middle of the file, and a value of 600
    // characters. The source's file name plays no part, as the installed file is named after the
    // section.
    WriteFile(source, Utf8File("[it-IT]\r\nIDS_LANGUAGE_NAME = Italiano\r\n\xEF\xBB\xBFIDS_BTN_OK = Va = bene\r\nIDS_BTN_NO=" + longValue + "\r\n"));
    auto lang = Load(L"it-IT");
    // GetFileEncoding answers 2 for the UTF-8 mark and 1 for FF FE, as the check on the installed
    // file below shows.
    EXPECT_EQ(CLangHelper::GetFileEncoding(text::FromUtf8(source.string())), 2);
    EXPECT_EQ(lang->ImportUtf8(text::FromUtf8(source.string())), 1);
    const std::string installed = ReadFile(m_folder / "it-IT.cfg");
    // Stops the test here if the file is missing or too short, since substr(2) throws on a string
    // of fewer than two characters.
    ASSERT_GE(installed.size(), 2u);
    EXPECT_EQ(installed.substr(0, 2), "\xFF\xFE");
    // The blanks are gone from round both equals signs, so "Va = bene" has become "Va=bene" in the
    // file itself, and the stray mark before the key no longer hides it.
    EXPECT_NE(text::FromUtf16Le(installed.substr(2)).find(L"IDS_BTN_OK=Va=bene\r\n"), std::wstring::npos);
    EXPECT_EQ(CLangHelper::GetFileEncoding(Path("it-IT.cfg")), 1);
    EXPECT_EQ(lang->Select(L"it-IT"), 1);
    EXPECT_EQ(lang->GetString(7001), L"Italiano");
    EXPECT_EQ(lang->GetString(7029), L"Va=bene");
    // A line of more than 520 bytes is read as several lines: the key keeps its first part.
    EXPECT_EQ(lang->GetString(7032).size(), 520u - std::string("IDS_BTN_NO=").size());
}

// The import replaces the loaded de-DE in place of adding a second one, so the count stays 1. The
// new text comes without a call to Select, so the replacement is also the current language.
TEST_F(LangTable, AUtf16FileIsCopiedOnImportAndReplacesALoadedLanguage) {
    Install("de-DE.cfg", kGerman);
    auto lang = Load(L"de-DE");
    // Kept to be tried again after the import. GetAt must answer null for it and not reach into
    // the entry that was replaced.
    const POSITION old = lang->GetCurrentLanguagePos();
    ASSERT_NE(old, nullptr);
    fs::path source = m_root / "neu.cfg";
    WriteFile(source, Utf16File(L"[de-DE]\r\nIDS_BTN_OK=Gut\r\n"));
    EXPECT_EQ(CLangHelper::GetFileEncoding(text::FromUtf8(source.string())), 1);
    lang->ImportUnicode(text::FromUtf8(source.string()));
    EXPECT_EQ(lang->GetCount(), 1);
    EXPECT_EQ(lang->GetString(7029), L"Gut");
    // The replaced language's handle is dead; the new one never takes a marker value.
    EXPECT_EQ(lang->GetAt(old), nullptr);
    POSITION now = lang->GetCurrentLanguagePos();
    EXPECT_NE(now, old);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(now), 0xFFFFu);
    // A UTF-16 source is copied byte for byte, unlike a UTF-8 one, which is written anew.
    EXPECT_EQ(ReadFile(m_folder / "de-DE.cfg"), ReadFile(source));
}

// Source and target are one file here. An import that emptied the target before reading the source
// would lose the language, so the bytes are compared before and after.
TEST_F(LangTable, ImportingTheInstalledFileOntoItselfKeepsIt) {
    Install("de-DE.cfg", kGerman);
    const std::string before = ReadFile(m_folder / "de-DE.cfg");
    auto lang = Load(L"de-DE");
    lang->ImportUnicode(Path("de-DE.cfg"));
    EXPECT_EQ(ReadFile(m_folder / "de-DE.cfg"), before);
    EXPECT_EQ(lang->GetCount(), 1);
    EXPECT_EQ(lang->GetString(7029), L"Jawohl");
}

// The source has a harmless file name each time. It is the name in the section line that would
// lead out of the language folder, into a subfolder or to no file name at all.
TEST_F(LangTable, NamesThatAreNoFileNamesAreRefused) {
    auto lang = Load(L"en-US");
    for (const std::wstring name : {L"../escape", L"sub/dir", L"", L"a\tb"}) {
        fs::path source = m_root / "bad.cfg";
        WriteFile(source, Utf16File(L"[" + name + L"]\r\nIDS_BTN_OK=Bad\r\n"));
        std::wstring shown;
        // Set up before the import, because the message box holds the import call until a key
        // closes it. The comparison below shows that control 4094 carries the message.
        guitest::WhenModal([&](QWidget* m) {
            shown = CWnd::FromWidget(m)->GetDlgItem(4094)->GetWindowText().str();
            QTest::keyClick(m, Qt::Key_Return);
        });
        lang->ImportUnicode(text::FromUtf8(source.string()));
        EXPECT_EQ(shown, L"Failed to import language file:\n\t" + name);
        EXPECT_EQ(lang->HasLanguage(name), 0) << text::ToUtf8(name);
        // No path is made for such a name: the result is empty, so a caller has nothing to open.
        EXPECT_TRUE(CLangHelper::LanguageFilePath(name).empty());
    }
    // The places where "../escape" and "sub/dir" would have ended up had the names been used as
    // they stand.
    EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escape.cfg"));
    EXPECT_FALSE(fs::exists(m_folder / "sub"));
    // The UTF-8 import says so.
    fs::path source = m_root / "bad8.cfg";
    WriteFile(source, Utf8File("[../escape]\r\nIDS_BTN_OK=Bad\r\n"));
    std::wstring shown;
    guitest::WhenModal([&](QWidget* m) {
        shown = CWnd::FromWidget(m)->GetDlgItem(4094)->GetWindowText().str();
        QTest::keyClick(m, Qt::Key_Return);
    });
    EXPECT_EQ(lang->ImportUtf8(text::FromUtf8(source.string())), 0);
    EXPECT_EQ(shown, L"Failed to import language file:\n\t../escape");
    EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escape.cfg"));
}

// An empty file has no section line and so no name to report, which is why the message is the one
// for a failed read. The import answers 0.
TEST_F(LangTable, AnEmptyUtf8FileIsReportedAndInstallsNothing) {
    fs::path source = m_root / "empty.cfg";
    WriteFile(source, "");
    auto lang = Load(L"en-US");
    std::wstring shown;
    guitest::WhenModal([&](QWidget* m) {
        shown = CWnd::FromWidget(m)->GetDlgItem(4094)->GetWindowText().str();
        QTest::keyClick(m, Qt::Key_Escape);
    });
    EXPECT_EQ(lang->ImportUtf8(text::FromUtf8(source.string())), 0);
    EXPECT_EQ(shown, L"Failed to read selected language file.");
}

// Writes beyond a few bytes fail while this lives.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the import has to handle. Just the soft limit is lowered, so
    // the destructor can raise it again without special rights.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit r = m_old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

// Both imports fail while writing. The sources are made before the limit is set, as they are too
// large for it themselves: the UTF-16 one has 322 characters, 646 bytes with its mark, against a
// limit of 64.
TEST_F(LangTable, AFailedImportLeavesTheInstalledFileAsItWas) {
    Install("de-DE.cfg", kGerman);
    const std::string before = ReadFile(m_folder / "de-DE.cfg");
    auto lang = Load(L"de-DE");
    fs::path utf8 = m_root / "de8.cfg";
    WriteFile(utf8, Utf8File("[de-DE]\r\nIDS_BTN_OK=" + std::string(300, 'n') + "\r\n"));
    fs::path utf16 = m_root / "de16.cfg";
    WriteFile(utf16, Utf16File(L"[de-DE]\r\nIDS_BTN_OK=" + std::wstring(300, L'n') + L"\r\n"));
    std::wstring shown;
    auto answer = [&shown](QWidget* m) {
        shown = CWnd::FromWidget(m)->GetDlgItem(4094)->GetWindowText().str();
        QTest::keyClick(m, Qt::Key_Return);
    };
    {
        // The limit holds for the whole process, so it lives just as long as the two imports.
        FileSizeLimit limit(64);
        guitest::WhenModal(answer);
        EXPECT_EQ(lang->ImportUtf8(text::FromUtf8(utf8.string())), 0);
        guitest::WhenModal(answer);
        // Emptied after the first import, so that the text checked below can come from the second
        // one alone.
        shown.clear();
        lang->ImportUnicode(text::FromUtf8(utf16.string()));
    }
    EXPECT_EQ(shown, L"Failed to import language file:\n\tde-DE") << "the failed copy is reported";
    EXPECT_EQ(ReadFile(m_folder / "de-DE.cfg"), before);
    EXPECT_EQ(lang->GetString(7029), L"Jawohl");
    // The folder holds no half-written or temporary file next to the old one.
    for (const auto& e : fs::directory_iterator(m_folder)) EXPECT_EQ(e.path().filename(), "de-DE.cfg");
}

// No language file is larger than 279 texts of 520 characters can make it (about 300 KB): a 5 MB
// one is refused unread, at start-up and on import, and the refusal is logged.
TEST_F(LangTable, FilesLargerThanALanguageAreRefusedUnread) {
    ovLogger logger(1, text::FromUtf8((m_root / "tul.log").string()), 0, 0xA00000);
    // The logger is a local of this test, so it has to be taken out again before the test ends.
    SetTulLogger(&logger);
    const std::wstring filler = L"; " + std::wstring(1000, L'x') + L"\r\n";
    // Counts two bytes a character, as in UTF-16. A filler line has 1004 characters, 2008 bytes,
    // so the text passes the size asked for by less than that. The filler lines hold no equals
    // sign, which leaves IDS_BTN_OK as the one key.
    auto language = [&](const std::wstring& name, size_t bytes) {
        std::wstring text = L"[" + name + L"]\r\nIDS_BTN_OK=Gro\u00df\r\n";
        while (text.size() * 2 < bytes) text += filler;
        return text;
    };
    Install("big.cfg", language(L"big", 5 << 20));
    Install("fits.cfg", language(L"fits", 900 << 10));
    auto lang = Load(L"fits");
    EXPECT_EQ(lang->HasLanguage(L"big"), 0);
    EXPECT_EQ(lang->GetString(7029), L"Gro\u00df"); // one just under the limit loads

    WriteFile(m_root / "big16.cfg", Utf16File(language(L"big16", 5 << 20)));
    std::wstring shown;
    auto answer = [&shown](QWidget* m) {
        shown = CWnd::FromWidget(m)->GetDlgItem(4094)->GetWindowText().str();
        QTest::keyClick(m, Qt::Key_Return);
    };
    guitest::WhenModal(answer);
    lang->ImportUnicode(text::FromUtf8((m_root / "big16.cfg").string()));
    EXPECT_EQ(shown, L"Failed to read selected language file.");
    EXPECT_EQ(lang->HasLanguage(L"big16"), 0);
    EXPECT_FALSE(fs::exists(m_folder / "big16.cfg"));

    // The filler takes one byte a character in UTF-8, so 10 MB by the lambda's count gives a file
    // of about 5 MB.
    WriteFile(m_root / "big8.cfg", Utf8File(text::ToUtf8(language(L"big8", 10 << 20))));
    // The same message is expected again, so the earlier one must not stand in for it.
    shown.clear();
    guitest::WhenModal(answer);
    EXPECT_EQ(lang->ImportUtf8(text::FromUtf8((m_root / "big8.cfg").string())), 0);
    EXPECT_EQ(shown, L"Failed to read selected language file.");
    EXPECT_FALSE(fs::exists(m_folder / "big8.cfg"));
    SetTulLogger(nullptr);

    const std::string log = text::ToUtf8(text::FromUtf16Le(ReadFile(m_root / "tul.log")));
    for (const char* file : {"big.cfg is larger than", "big16.cfg is larger than", "big8.cfg is larger than"})
        EXPECT_NE(log.find(file), std::string::npos) << file << "\n" << log;
}

// The texts ask for more arguments than the calls pass, for strings where a number is given, for a
// write through %n and for a huge width. Taken literally, they would read or write stray memory.
TEST_F(LangTable, HostileTranslatedFormatsRenderSafelyAndAreCut) {
    Install("xx.cfg", L"[xx]\r\nIDS_FW_IMG_PROGRESS=%s%s%n%p%S %d %99999999d\r\nIDS_UNEXPECTED_INTERRUPT=" +
                          std::wstring(300, L'z') + L" %d\r\nIDS_SUPPORT_LOCATOR_FLASH=%3!s! %1!n! %9%\r\n");
    auto lang = Load(L"xx");
    EXPECT_NO_FATAL_FAILURE(lang->FormatString(7243, 5));
    // The text would be 300 characters, a blank and the number, 302 in all, and is cut to 259.
    EXPECT_EQ(lang->FormatString(7250, 1).size(), 259u);
    EXPECT_NO_FATAL_FAILURE(lang->FormatMessageString(7241, 1, 2));
    // The built-in path is not cut.
    auto english = Load(L"en-US");
    EXPECT_GT(english->FormatString(7194, std::wstring(400, L'q')).size(), 259u);
}

TEST_F(LangTable, WalkingGivesEveryLanguageInLoadOrder) {
    Install("de-DE.cfg", kGerman);
    Install("fr-FR.cfg", L"[fr-FR]\r\nIDS_LANGUAGE_NAME=Français\r\n");
    auto lang = Load(L"fr-FR");
    std::vector<std::wstring> names;
    // GetNext returns the entry at pos and moves pos on; null ends the walk. Element 0 is the
    // section's name and element 1 the language's own display name.
    for (POSITION pos = lang->GetHeadPosition(); pos;) names.push_back(lang->GetNext(pos)->ElementAt(0).str());
    // A folder lists its files in no fixed order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"de-DE", L"fr-FR"}));
    EXPECT_EQ(lang->GetAt(lang->GetCurrentLanguagePos())->ElementAt(1).str(), L"Français");
    // The section's name and the 279 texts, which is why id 7001 is element 1.
    EXPECT_EQ(lang->GetAt(lang->GetCurrentLanguagePos())->GetCount(), 280);
    // Selecting an unknown language doesn't keep the old one: the current position becomes null
    // and the built-in texts serve again.
    EXPECT_EQ(lang->Select(L"unknown"), 0);
    EXPECT_EQ(lang->GetCurrentLanguagePos(), nullptr);
    EXPECT_EQ(lang->GetString(7001), L"English (United States)");
}

} // namespace
