/*
 * Runs the Win32 profile calls against a real t.ini in a folder made fresh for each test. Bytes
 * are planted with dir.Write or through Put, then checked either through Get or by comparing the
 * raw file, so lenient parsing and exact output are both pinned down. Get and Put go through the
 * member "file", which a test may point elsewhere. Later tests cover damaged and unreadable files,
 * the ProfileIniFile snapshot and writers on several threads.
 */
#include "platform/win32/PlatformLog.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

// The bytes of a literal, NULs included.
template <size_t N> std::string Bytes(const char (&s)[N]) { return std::string(s, N - 1); }

struct ProfileIniTest : ::testing::Test {
    TempDir dir;
    // Must stay below dir: members are built in order of declaration, and this path needs the
    // folder.
    std::wstring file = dir.WPath("t.ini");

    std::wstring Get(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"", DWORD size = 260) {
        // One cell more than the call is told about, filled with '#'. So buf[n] is in range even
        // for n == size, and a NUL found there was written by the call.
        std::vector<wchar_t> buf(size + 1, L'#');
        DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), size, file.c_str());
        EXPECT_EQ(buf[n], L'\0');
        // Built from the count, not up to the first NUL, so the lists of names keep the NULs
        // between entries.
        return std::wstring(buf.data(), n);
    }
    // A null value removes the key; a null key with a null value removes the whole section.
    BOOL Put(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
        return WritePrivateProfileStringW(section, key, value, file.c_str());
    }
};

TEST_F(ProfileIniTest, ReadingRules) {
    // Mixes CR LF and LF on purpose. "Version" is also in a second [gui] section and "Twice" is
    // there in two spellings, so the cases below show that the first match wins.
    dir.Write("t.ini", "; comment\r\n"
                       "[GUI]\r\n"
                       "  Version = 1.2.3  \r\n"
                       "Quoted=\"  spaced  \"\r\n"
                       "Single='x'\r\n"
                       "Half=\"open\r\n"
                       "Empty=\r\n"
                       "Bare\r\n"
                       "Eq=a=b\r\n"
                       "Twice=first\r\n"
                       "twice=second\r\n"
                       "[ Spaced Section ]\n"
                       "Unix=lf line\n"
                       "[gui]\n"
                       "Version=later section\n"
                       "[Last\n"
                       "K=v");
    // The default matters only where the key is absent: "Empty" and "Bare" exist, so they give an
    // empty text and not "dflt".
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* def;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"GUI", L"Version", L"", L"1.2.3"},
        {L"gui", L"VERSION", L"", L"1.2.3"}, // names match without case
        {L"GUI", L"Quoted", L"", L"  spaced  "},
        {L"GUI", L"Single", L"", L"x"},
        {L"GUI", L"Half", L"", L"\"open"},
        {L"GUI", L"Empty", L"dflt", L""},
        {L"GUI", L"Bare", L"dflt", L""},
        {L"GUI", L"Eq", L"", L"a=b"},
        {L"GUI", L"Twice", L"", L"first"},
        {L"Spaced Section", L"Unix", L"", L"lf line"},
        {L"GUI", L"Missing", L"dflt  ", L"dflt"}, // trailing blanks of the default go
        {L"GUI", L"Missing", nullptr, L""},
        {L"Nowhere", L"Version", L"d", L"d"},
        {L"Last", L"K", L"", L"v"}, // header without "]", last line without a break
        {L"GUI", L"; comment", L"d", L"d"},
    };
    for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.key;
}

TEST_F(ProfileIniTest, BufferCut) {
    std::wstring longValue(300, L'x');
    ASSERT_TRUE(Put(L"S", L"K", longValue.c_str()));
    struct Case {
        DWORD size;
        size_t length;
    };
    // The size counts the terminator: 260 cells hold 259 characters, 1 cell holds only the NUL,
    // 301 is the exact fit for 300 characters, and 400 changes nothing more.
    for (Case c : {Case{260, 259}, Case{1, 0}, Case{301, 300}, Case{400, 300}})
        EXPECT_EQ(Get(L"S", L"K", L"", c.size).size(), c.length) << c.size;
    wchar_t none[1] = {L'#'};
    // With size 0 there is no room even for a terminator, so the '#' must survive. Get can't be
    // used here, as it expects a NUL at buf[n].
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"K", L"", none, 0, file.c_str()), 0u);
    EXPECT_EQ(none[0], L'#');
}

TEST_F(ProfileIniTest, ListsOfSectionsAndKeys) {
    dir.Write("t.ini", "[A]\nk1=1\nk2=2\n[B]\n");
    // Each name ends in a NUL and one more NUL closes the list. The count leaves out that last
    // one: "A", NUL, "B", NUL makes 4. The literal needs its length given, or it would stop at the
    // first NUL.
    EXPECT_EQ(Get(nullptr, nullptr), std::wstring(L"A\0B\0", 4));
    EXPECT_EQ(Get(L"a", nullptr), std::wstring(L"k1\0k2\0", 6));
    // A list that doesn't fit returns the size less two, here 5 - 2 = 3, where a cut single value
    // returns the size less one.
    std::wstring cut = Get(L"A", nullptr, L"", 5); // "k1\0k" and two NULs
    EXPECT_EQ(cut, std::wstring(L"k1\0", 3));
}

TEST_F(ProfileIniTest, IntReading) {
    dir.Write("t.ini", "[S]\na=42\nb= -7 \nc=12abc\nd=abc\ne=\n");
    struct Case {
        const wchar_t* key;
        UINT expected;
    };
    // The default 5 is for a missing key and for an empty value. A value that is there but doesn't
    // start with a number gives 0, digits stop at the first other character (12abc gives 12), and
    // a negative number comes back wrapped into the unsigned result.
    const Case cases[] = {{L"a", 42}, {L"b", static_cast<UINT>(-7)}, {L"c", 12}, {L"d", 0}, {L"e", 5}, {L"zz", 5}};
    for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntW(L"S", c.key, 5, file.c_str()), c.expected) << c.key;
}

TEST_F(ProfileIniTest, WriteCreatesUpdatesAndRemoves) {
    EXPECT_EQ(Get(L"GUI", L"Version", L"none"), L"none"); // no file yet
    ASSERT_TRUE(Put(L"GUI", L"Version", L"1.0.0"));
    ASSERT_TRUE(Put(L"Setting", L"Section", L"en-US"));
    // Reading strips one pair of outer quotes, so a value that has its own is written inside a
    // second pair. The section is found as "gui" and the key joins the existing [GUI].
    ASSERT_TRUE(Put(L"gui", L"Etag", L"\"abc\""));
    // An update keeps the line's place and the key's first spelling: the file still says
    // "Version", with the new value.
    ASSERT_TRUE(Put(L"GUI", L"VERSION", L"2.0.0"));
    EXPECT_EQ(dir.Read("t.ini"), "[GUI]\r\nVersion=2.0.0\r\nEtag=\"\"abc\"\"\r\n[Setting]\r\nSection=en-US\r\n");
    ASSERT_TRUE(Put(L"GUI", L"Version", nullptr));
    // Takes the header away too, not just the keys under it.
    ASSERT_TRUE(Put(L"Setting", nullptr, nullptr));
    EXPECT_EQ(dir.Read("t.ini"), "[GUI]\r\nEtag=\"\"abc\"\"\r\n");
}

TEST_F(ProfileIniTest, ValuesReadBackAsWritten) {
    // Texts that reading would alter if they were written bare: outer quotes of both kinds and
    // blanks at the ends get stripped. The empty one must come back empty and not as the default
    // "d".
    const std::wstring values[] = {L"\"W/5e1f\"", L"'x'", L"  lead", L"trail ", L"\"", L"a \"b\" c", L"", L"\"\""};
    for (const auto& v : values) {
        ASSERT_TRUE(Put(L"S", L"K", v.c_str()));
        EXPECT_EQ(Get(L"S", L"K", L"d"), v) << text::ToUtf8(v);
    }
}

TEST_F(ProfileIniTest, WriteKeepsOtherLinesAndAddsAfterTheLastKey) {
    dir.Write("t.ini", "; keep me\n[TFTPD32]\nBaseDirectory=/srv\n\n[Other]\nx=1\n");
    // The new key goes right after BaseDirectory, ahead of the blank line, so the gap before
    // [Other] stays. The write also turns each LF of the file into CR LF.
    ASSERT_TRUE(Put(L"TFTPD32", L"LocalIP", L"192.0.2.1"));
    EXPECT_EQ(dir.Read("t.ini"),
              "; keep me\r\n[TFTPD32]\r\nBaseDirectory=/srv\r\nLocalIP=192.0.2.1\r\n\r\n[Other]\r\nx=1\r\n");
}

TEST_F(ProfileIniTest, Utf16FileStaysUtf16) {
    // FF FE is the UTF-16 little-endian byte order mark. The emoji lies outside the 16-bit range
    // and takes two units in the file, so it checks surrogate pairs both ways.
    dir.Write("t.ini", "\xFF\xFE" + text::ToUtf16Le(L"[Fran\u00e7ais]\r\nIDS_A=caf\u00e9 \U0001F600\r\n"));
    EXPECT_EQ(Get(L"Fran\u00e7ais", L"IDS_A"), L"caf\u00e9 \U0001F600");
    ASSERT_TRUE(Put(L"Fran\u00e7ais", L"IDS_B", L"\u65e5\u672c"));
    EXPECT_EQ(dir.Read("t.ini"),
              "\xFF\xFE" + text::ToUtf16Le(L"[Fran\u00e7ais]\r\nIDS_A=caf\u00e9 \U0001F600\r\nIDS_B=\u65e5\u672c\r\n"));
}

TEST_F(ProfileIniTest, Utf8AndLatin1Files) {
    // A file made by the write is UTF-8 without a byte order mark.
    ASSERT_TRUE(Put(L"S", L"K", L"\u00e9t\u00e9"));
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nK=\xC3\xA9t\xC3\xA9\r\n");
    // The UTF-8 mark must be skipped in reading, or the first line would not start with "[", and
    // it must still be there after a write.
    dir.Write("t.ini", "\xEF\xBB\xBF[S]\r\nK=v\r\n");
    EXPECT_EQ(Get(L"S", L"K"), L"v");
    ASSERT_TRUE(Put(L"S", L"K", L"w"));
    EXPECT_EQ(dir.Read("t.ini"), "\xEF\xBB\xBF[S]\r\nK=w\r\n");
    dir.Write("t.ini", "[S]\r\nK=caf\xE9\r\n"); // not UTF-8: read as Latin-1
    EXPECT_EQ(Get(L"S", L"K"), L"caf\u00e9");
}

TEST_F(ProfileIniTest, RefusesTextsThatWouldAddLines) {
    ASSERT_TRUE(Put(L"S", L"K", L"v"));
    // Each refused text would read back as something else: a line break starts new lines, "a=b"
    // would become key "a" with value "b=v", and "]" would end the header early. The last check
    // shows that a refused write leaves the file untouched.
    EXPECT_FALSE(Put(L"S", L"K", L"x\r\n[Evil]\r\nk=v"));
    EXPECT_FALSE(Put(L"S", L"a=b", L"v"));
    EXPECT_FALSE(Put(L"S]x", L"K", L"v"));
    EXPECT_FALSE(Put(nullptr, L"K", L"v"));
    EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nK=v\r\n");
}

// What the file holds, one key read and one written: a bad line costs only itself.
TEST_F(ProfileIniTest, DamagedFilesKeepEveryReadableValue) {
    struct Case {
        const char* name;
        std::string file;
        std::wstring other;  // "Other" before and after the write of "K"
        std::string written; // the file after K := new
    };
    // Cases with a NUL go through Bytes, since a plain literal would end there. In the first
    // Latin-1 case the bytes left after the write, C3 A9, would pass for UTF-8 and turn two
    // characters into one. So the write encodes the two characters properly, as C3 83 C2 A9.
    const Case cases[] = {
        {"CR LF", "[S]\r\nOther=kept\r\nK=old\r\n", L"kept", "[S]\r\nOther=kept\r\nK=new\r\n"},
        {"LF", "[S]\nOther=kept\nK=old", L"kept", "[S]\r\nOther=kept\r\nK=new\r\n"},
        {"a NUL byte", Bytes("[S]\r\nOther=kept\r\nbad\0line=x\r\nK=old\r\n"), L"kept",
         Bytes("[S]\r\nOther=kept\r\nbad\0line=x\r\nK=new\r\n")},
        {"binary before the section", Bytes("\x01\x02\0garbage\n[S]\nOther=kept\n"), L"kept",
         Bytes("\x01\x02\0garbage\r\n[S]\r\nOther=kept\r\nK=new\r\n")},
        // The one byte that is no UTF-8 goes with the write; the rest must not turn into UTF-8.
        {"Latin-1 file losing its only 8-bit byte", "[S]\nK=caf\xE9\nOther=\xC3\xA9t\xC3\xA9\n",
         L"\u00c3\u00a9t\u00c3\u00a9", "[S]\r\nK=new\r\nOther=\xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9\r\n"},
        {"Latin-1 file keeping an 8-bit byte", "[S]\nK=caf\xE9\nOther=\xE9t\xE9\n", L"\u00e9t\u00e9",
         "[S]\r\nK=new\r\nOther=\xE9t\xE9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("t.ini", c.file);
        // Read before and after the write: the raw comparison shows the bytes, this one that their
        // meaning did not shift.
        EXPECT_EQ(Get(L"S", L"Other", L"def"), c.other);
        ASSERT_TRUE(Put(L"S", L"K", L"new"));
        EXPECT_EQ(dir.Read("t.ini"), c.written);
        EXPECT_EQ(Get(L"S", L"Other", L"def"), c.other);
        EXPECT_EQ(Get(L"S", L"K", L"def"), L"new");
    }
}

// A file that cannot be read gives the defaults; before a write replaces it, it is kept aside.
TEST_F(ProfileIniTest, UnreadableFileIsKeptAsBadBeforeTheFirstWrite) {
    std::vector<std::pair<BYTE, std::wstring>> logged;
    // The sink holds a reference to "logged", so it has to be cleared before the test returns.
    platformlog::SetSink([&](BYTE level, std::wstring_view m) { logged.emplace_back(level, m); });
    for (int round = 0; round < 2; ++round) { // a second .bad replaces the first
        std::filesystem::create_directory(dir.Path("t.ini")); // reads fail with EISDIR
        // The round's number marks which folder ended up as t.ini.bad. In round 1 a non-empty .bad
        // folder is already there, and a plain rename can't replace that.
        dir.Write("t.ini/round", std::to_string(round));
        EXPECT_EQ(Get(L"S", L"K", L"def"), L"def");
        ASSERT_TRUE(Put(L"S", L"K", L"v"));
        EXPECT_EQ(dir.Read("t.ini"), "[S]\r\nK=v\r\n");
        EXPECT_EQ(dir.Read("t.ini.bad/round"), std::to_string(round));
        // Clears the path for the next round, as t.ini is a regular file again by now.
        std::filesystem::remove(dir.Path("t.ini"));
    }
    platformlog::SetSink(nullptr);
    // Counts only level 0 messages about the file being kept, one for each round; what else is
    // logged doesn't matter here.
    const auto kept = std::count_if(logged.begin(), logged.end(), [](const auto& l) {
        return l.first == 0 && l.second.find(L"kept as") != std::wstring::npos;
    });
    EXPECT_EQ(kept, 2);
}

TEST_F(ProfileIniTest, OneReadingServesManyLookUps) {
    dir.Write("t.ini", "[S]\r\nA=1\r\nB= two \r\n");
    // The constructor reads the file once, and the look-ups below answer from that reading even
    // though the file changes on the next line.
    ProfileIniFile ini(file.c_str());
    dir.Write("t.ini", "[S]\r\nA=changed\r\n"); // the reading was taken before
    wchar_t buf[16];
    // The returned count and the filled buffer are both ready before the string is built, as
    // arguments are evaluated first.
    EXPECT_EQ(std::wstring(buf, ini.GetString(L"s", L"a", L"", buf, 16)), L"1");
    EXPECT_EQ(std::wstring(buf, ini.GetString(L"S", L"B", L"", buf, 16)), L"two");
    EXPECT_EQ(std::wstring(buf, ini.GetString(L"S", L"C", L"dflt ", buf, 16)), L"dflt");
    EXPECT_EQ(ini.GetInt(L"S", L"A", 9), 1u);
    EXPECT_TRUE(ini.HasKey(L"S", L"B"));
    EXPECT_FALSE(ini.HasKey(L"S", L"C"));
    EXPECT_EQ(Get(L"S", L"A"), L"changed");
}

TEST_F(ProfileIniTest, WriteIntoMissingFolderFails) {
    // Points Get and Put at a folder that isn't there. The write doesn't make it, and the read
    // falls back to the default.
    file = dir.WPath("missing/t.ini");
    EXPECT_FALSE(Put(L"S", L"K", L"v"));
    EXPECT_EQ(Get(L"S", L"K", L"d"), L"d");
}

TEST_F(ProfileIniTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> writers;
    // Every Put rewrites the one shared file, so two unguarded writers would each drop the other's
    // key. Four threads with 25 keys each must leave all 100. The number t is captured by value
    // because the loop goes on changing it.
    for (int t = 0; t < 4; ++t) writers.emplace_back([&, t] {
        for (int i = 0; i < 25; ++i) {
            std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            Put(L"S", key.c_str(), L"v");
        }
    });
    for (auto& w : writers) w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            EXPECT_EQ(Get(L"S", key.c_str()), L"v") << key;
        }
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

} // namespace
