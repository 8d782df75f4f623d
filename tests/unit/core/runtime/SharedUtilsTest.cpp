/*
 * Checks free helper functions, mostly with tables whose rows pair an input with its expected
 * result and name the failing input. The helpers split paths and URLs, look up the program's
 * folder and version, format addresses, read hex digits and convert or copy text into fixed
 * buffers. The buffer tests fill the target with '#' beforehand, so a missing terminator or a
 * write past the limit becomes visible.
 */
#include "core/runtime/SharedUtils.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>

namespace {

struct PathCase {
    std::wstring path;
    std::wstring expected;
};

TEST(SharedUtilsTest, GetParentFolder) {
    // The last separator is dropped if an earlier one remains, but kept if it is the only one, as
    // in "C:\" or "dir/". A lone leading separator depends on its kind: "/tul" gives "/", while
    // "\x" gives empty text.
    const PathCase cases[] = {
        {L"C:\\Programs\\Tool\\tool.exe", L"C:\\Programs\\Tool"},
        {L"C:\\tool.exe", L"C:\\"},
        {L"tool.exe", L""},
        {L"\\\\server\\share\\f", L"\\\\server\\share"},
        {L"\\x", L""},
        {L"dir\\f", L"dir\\"},
        {L"/usr/lib/tul/tul", L"/usr/lib/tul"},
        {L"/tul", L"/"},
        {L"dir/f", L"dir/"},
        {L"/home/u\\mixed/f", L"/home/u\\mixed"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetParentFolder(c.path), c.expected) << c.path;
}

TEST(SharedUtilsTest, FileNamesAndTitles) {
    const PathCase names[] = {
        {L"name.txt", L"name.txt"}, {L"C:\\dir\\name.txt", L"name.txt"}, {L"/srv/tftp/fw.bin", L"fw.bin"},
        {L"C:\\dir\\", L""},        {L"", L""},
    };
    for (const auto& c : names) EXPECT_EQ(GetFileNameFromPath(c.path), c.expected) << c.path;
    // The title ends at the last dot of the file name, so "archive.tar.gz" gives "archive.tar".
    // Dots in folder names such as "a.b" don't count, and ".hidden" has nothing before its dot.
    const PathCase titles[] = {
        {L"C:\\a.b\\name", L"name"},
        {L"C:\\dir\\archive.tar.gz", L"archive.tar"},
        {L"/data/a.b/name", L"name"},
        {L"fw.bin", L"fw"},
        {L".hidden", L""},
    };
    for (const auto& c : titles) EXPECT_EQ(GetFileTitleFromPath(c.path), c.expected) << c.path;
    const PathCase urls[] = {
        {L"https://host/XMLfile/firmware.xml", L"firmware.xml"},
        {L"https://host/dir/", L""},
        {L"plain", L"plain"},
        {L"C:\\dir\\file", L"C:\\dir\\file"}, // only '/' counts in a URL
    };
    for (const auto& c : urls) EXPECT_EQ(GetUrlFileName(c.path), c.expected) << c.path;
}

TEST(SharedUtilsTest, IsFileExist) {
    TempDir dir;
    dir.Write("f", "x");
    EXPECT_TRUE(IsFileExist(dir.WPath("f")));
    EXPECT_TRUE(IsFileExist(dir.WPath())); // a folder counts
    EXPECT_FALSE(IsFileExist(dir.WPath("missing")));
    EXPECT_FALSE(IsFileExist(L""));
}

TEST(SharedUtilsTest, ProgramFolderAndVersion) {
    std::wstring folder;
    GetAppFolder(folder);
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // Cutting at the last '/' means the folder is expected without a trailing slash. Each byte is
    // widened on its own, which is right only while the program's path is ASCII.
    EXPECT_EQ(folder, std::wstring(exe.begin(), exe.end()).substr(0, exe.rfind('/')));

    std::wstring self(exe.begin(), exe.end());
    // Starting from 9 shows that the fourth word is really written as 0 and not just left alone.
    DWORD w[4] = {9, 9, 9, 9};
    GetFileVersionWords(2, self, &w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(w[0], DWORD(TUL_VERSION_MAJOR));
    EXPECT_EQ(w[1], DWORD(TUL_VERSION_MINOR));
    EXPECT_EQ(w[2], DWORD(TUL_VERSION_PATCH));
    EXPECT_EQ(w[3], 0u);

    struct Case {
        int selector;
        std::wstring path;
    };
    DWORD byName[4] = {9, 9, 9, 9};
    GetFileVersionWords(2, GetFileNameFromPath(self), &byName[0], &byName[1], &byName[2], &byName[3]);
    EXPECT_EQ(byName[0], DWORD(TUL_VERSION_MAJOR)); // a bare name is found in the program's folder

    // A selector other than 2, or a file that isn't this program, must leave the outputs as they
    // were: four times 9 makes 36.
    const Case unchanged[] = {{3, self}, {0, self}, {2, L"/bin/sh"}, {2, L"/no/such/file"}, {2, L"sh"}, {2, L""}};
    for (const auto& c : unchanged) {
        DWORD v[4] = {9, 9, 9, 9};
        GetFileVersionWords(c.selector, c.path, &v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 36u) << c.selector;
    }
}

TEST(SharedUtilsTest, IpToString) {
    for (const char* dotted : {"192.168.1.2", "0.0.0.0", "255.255.255.255", "192.0.2.10"}) {
        in_addr a{};
        ASSERT_EQ(inet_pton(AF_INET, dotted, &a), 1);
        std::string s(dotted);
        // inet_pton stores the address in network order, so IpToString must take the first byte in
        // memory as the first number.
        EXPECT_EQ(IpToString(a.s_addr), std::wstring(s.begin(), s.end()));
    }
}

TEST(SharedUtilsTest, MacAndLineBreakForms) {
    const BYTE mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0xFF, 0x05};
    EXPECT_EQ(DashedMac(mac), L"00-1A-2B-3C-FF-05");
    // Both characters are removed one by one wherever they stand, so the reversed pair at the end
    // goes too.
    EXPECT_EQ(WithoutLineBreaks(L"\r\nOAP\r\n100\n\r"), L"OAP100");
    EXPECT_EQ(WithoutLineBreaks(L"a\tb c"), L"a\tb c");
    EXPECT_EQ(WithoutLineBreaks(L""), L"");
}

TEST(SharedUtilsTest, HexDigits) {
    struct Case {
        char high, low;
        BYTE expected;
    };
    const Case cases[] = {{'3', 'F', 0x3F}, {'3', 'f', 0x3F}, {'A', '0', 0xA0}, {'f', 'f', 0xFF}, {'0', '0', 0}};
    for (const auto& c : cases) EXPECT_EQ(HexByteToInt(c.high, c.low), c.expected) << c.high << c.low;
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('z'), 'z' - 87); // not an error, just meaningless
    // 'g' is 103, so its digit value is 16; times 16 that is 256, which leaves 0 in a byte.
    // Callers have to check the digits beforehand.
    EXPECT_EQ(HexByteToInt('g', '0'), static_cast<BYTE>((('g' - 87) * 16) & 0xFF));
}

TEST(SharedUtilsTest, MultiByteToWideText) {
    struct Case {
        bool utf8;
        std::string in;
        // A length of -1 means the input ends at its NUL, which is then converted and counted too:
        // "café" takes 5 bytes in UTF-8 but gives 4 characters, plus one for the NUL.
        int inLength;
        int outLength;
        int expected;
        std::wstring text; // the buffer up to its first NUL
        bool nulAfter;
    };
    const Case cases[] = {
        {true, "caf\xC3\xA9", -1, 10, 5, L"caf\u00e9", true}, // the count holds the NUL
        {true, "caf\xC3\xA9", 5, 10, 4, L"caf\u00e9", true},
        {true, "abc", 3, 3, 3, L"abc", false},                // exact fit: no NUL added
        {true, "abcd", 4, 3, 0, L"", true},                   // too small: empty text
        {false, "caf\xE9", 4, 10, 4, L"caf\u00e9", true},      // the 8-bit page is Latin-1
        {true, "\xFF", 1, 10, 1, L"\ufffd", true},
    };
    for (const auto& c : cases) {
        std::wstring buf(12, L'#');
        int n = MultiByteToWideText(c.utf8, buf.data(), c.outLength, c.in.c_str(), c.inLength);
        EXPECT_EQ(n, c.expected) << c.in;
        EXPECT_EQ(buf.substr(0, c.text.size() + (c.nulAfter ? 1 : 0)), c.text + (c.nulAfter ? std::wstring(1, L'\0') : L"")) << c.in;
        // In the first row n is 5 and already counts the NUL at index 4, so index 5 must hold
        // another one. In the exact-fit row index 3 must still be '#', because nothing may be
        // written past outLength.
        EXPECT_EQ(buf[static_cast<size_t>(n)], c.nulAfter ? L'\0' : L'#') << c.in;
    }
    wchar_t untouched[2] = {L'#', L'#'};
    EXPECT_EQ(Utf8ToWide(untouched, 0, "abc", -1), 0);
    EXPECT_EQ(untouched[0], L'#');
    // A null buffer of size 0 asks for the size needed, here 3 characters plus the NUL. A real
    // buffer of size 0 gets 0 instead and stays unwritten.
    EXPECT_EQ(Utf8ToWide(nullptr, 0, "abc", -1), 4);
}

TEST(SharedUtilsTest, FixedBuffersCutAt259) {
    // The four extra cells lie beyond the limit, so index 260 still holding '#' proves that the
    // cut text of 259 characters and its NUL stayed inside.
    wchar_t buf[kPathBuffer + 4];
    std::fill(std::begin(buf), std::end(buf), L'#');
    FormatPath260(buf, L"%s/%s", std::wstring(150, L'a'), std::wstring(149, L'b')); // 300 characters
    EXPECT_EQ(std::wcslen(buf), 259u);
    EXPECT_EQ(buf[259], L'\0');
    EXPECT_EQ(buf[260], L'#');

    std::wstring src(300, L'x');
    struct Case {
        size_t count;
        size_t length;
    };
    for (Case c : {Case{300, 259}, Case{10, 10}, Case{0, 0}}) {
        // The buffer still holds the previous text, so the shorter lengths come out right only if
        // each copy writes its own NUL, even for a count of 0.
        CopyString260(buf, src.c_str(), c.count);
        EXPECT_EQ(std::wcslen(buf), c.length) << c.count;
    }
    CopyString260(buf, L"short", 100); // the source ends at its NUL
    EXPECT_EQ(std::wstring(buf), L"short");
}

} // namespace
