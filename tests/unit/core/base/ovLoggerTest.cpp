/*
 * Writes lines through ovLogger into a temporary folder, then reads the files back and checks
 * their exact content. Decode turns the UTF-16 bytes into a mark flag, complete lines and a
 * remainder, and the fixture's Read applies it to a file by name. Most tests keep the logger in an
 * inner block, so that it is destroyed before the file is read. The last test goes through
 * ovAppCore instead, which passes TulLog and platform reports to the logger it has been given.
 */
#include "core/runtime/ovAppCore.h"
#include "core/base/ovLogger.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// 10 MiB, far more than the tests using it write, so no rotation disturbs them.
constexpr DWORD kMax = 0xA00000;

// A log made of complete lines leaves rest empty; a line cut off in the middle would show up
// there.
struct LogFile {
    bool hasMark = false;
    std::vector<std::wstring> lines; // without their CR LF
    std::wstring rest;               // text after the last CR LF
};

LogFile Decode(const std::string& bytes) {
    LogFile f;
    f.hasMark = bytes.starts_with("\xFF\xFE");
    // The two mark bytes are skipped when present; a file without them is decoded from its first
    // byte.
    std::wstring t = text::FromUtf16Le(std::string_view(bytes).substr(f.hasMark ? 2 : 0));
    size_t start = 0, end;
    while ((end = t.find(L"\r\n", start)) != std::wstring::npos) {
        f.lines.push_back(t.substr(start, end - start));
        // Steps over both characters of the CR LF. Two pairs in a row give an empty line, which is
        // kept and counts in lines.size().
        start = end + 2;
    }
    f.rest = t.substr(start);
    return f;
}

struct ovLoggerTest : ::testing::Test {
    TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::wstring path = dir.WPath("TUL.log");
    LogFile Read(const std::string& name = "TUL.log") { return Decode(dir.Read(name)); }
};

TEST_F(ovLoggerTest, FirstStartWritesTheMarkThenTheLine) {
    {
        ovLogger log(1, path, 7, kMax);
        log.Log(2, L"start %s thread", L"RequestProc");
    }
    LogFile f = Read();
    EXPECT_TRUE(f.hasMark);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_THAT(text::ToUtf8(f.lines[0]),
                MatchesRegex(R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ODP_LOG_INFO\] \[TUL\] start RequestProc thread)"));
    EXPECT_EQ(f.rest, L"");
}

TEST_F(ovLoggerTest, LineFormsPerLevelAndStampFlags) {
    struct Case {
        DWORD flags;
        BYTE level;
        const char* pattern;
    };
    // Flag 1 alone gives the year, 6 gives month, day and time, and 8 gives a three-digit part,
    // which follows the seconds in the row with 15. Levels 0 to 3 have a name; 7 and 255 are
    // written without one.
    const Case cases[] = {
        {7, 0, R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ODP_LOG_ERROR\] \[TUL\] m)"},
        {7, 1, R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ODP_LOG_WARN\] \[TUL\] m)"},
        {7, 3, R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ODP_LOG_DEBUG\] \[TUL\] m)"},
        {7, 7, R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\] \[TUL\] m)"},
        {15, 2, R"(\[[0-9]{4}/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]:[0-9]{3} ODP_LOG_INFO\] \[TUL\] m)"},
        {0, 0, R"(\[ ODP_LOG_ERROR\] \[TUL\] m)"},
        {6, 2, R"(\[[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] ODP_LOG_INFO\] \[TUL\] m)"},
        {8, 255, R"(\[[0-9]{3}\] \[TUL\] m)"},
        {1, 2, R"(\[[0-9]{4} ODP_LOG_INFO\] \[TUL\] m)"},
    };
    for (const Case& c : cases) {
        // The logger appends to an existing file, so without this the second case would find two
        // lines.
        std::filesystem::remove(dir.Path("TUL.log"));
        {
            ovLogger log(1, path, c.flags, kMax);
            log.Log(c.level, L"m");
        }
        LogFile f = Read();
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_THAT(text::ToUtf8(f.lines[0]), MatchesRegex(c.pattern)) << c.flags << "/" << int(c.level);
    }
}

TEST_F(ovLoggerTest, MessageIsCutTo1020Characters) {
    {
        ovLogger log(1, path, 0, kMax);
        // The limit counts the message without its prefix: 2000 characters become 1020 behind the
        // 22 of "[ ODP_LOG_INFO] [TUL] ".
        log.Log(2, L"%s", std::wstring(2000, L'x'));
        log.Log(2, std::wstring(1020, L'y'));
        log.Log(2, L"");                 // an empty format writes nothing
        log.Log(2, L"%s%n%999999999d%.*s"); // a hostile one writes a harmless line
    }
    LogFile f = Read();
    // Four calls, three lines: the empty format leaves no line, while the last format leaves one
    // with nothing behind the prefix.
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[0], L"[ ODP_LOG_INFO] [TUL] " + std::wstring(1020, L'x'));
    EXPECT_EQ(f.lines[1], L"[ ODP_LOG_INFO] [TUL] " + std::wstring(1020, L'y'));
    EXPECT_EQ(f.lines[2], L"[ ODP_LOG_INFO] [TUL] ");
}

// A message from outside (a device name, a server's error) can neither add a line nor reach a
// terminal: every control character is written as an escape, every other character as it is.
TEST_F(ovLoggerTest, ControlCharactersAreEscaped) {
    struct Case {
        std::wstring message;
        std::wstring written;
    };
    // The NUL row gives its length, 9, because a plain literal would end at the NUL. The last row
    // shows the borders of the rule: U+00A0 is kept while U+009B is escaped, and a backslash in
    // the message is not doubled, so an escape cannot be told from the same text typed in.
    const Case cases[] = {
        {L"name\r\n[2024/01/01 00:00:00 ODP_LOG_ERROR] [TUL] forged", L"name\\r\\n[2024/01/01 00:00:00 ODP_LOG_ERROR] [TUL] forged"},
        {L"\x1b[31mred\x1b[0m", L"\\x1b[31mred\\x1b[0m"},
        {L"tab\there", L"tab\\there"},
        {std::wstring(L"nul\0bell\a", 9), L"nul\\x00bell\\x07"},
        {L"del\x7f csi\x9b", L"del\\x7f csi\\x9b"},
        {L"M\u00f6dell \u00a0\u20ac \\path", L"M\u00f6dell \u00a0\u20ac \\path"},
    };
    {
        ovLogger log(1, path, 0, kMax);
        for (const Case& c : cases) log.Log(2, L"%s", c.message);
        // 2000 line feeds become 4000 characters as escapes, of which 1020 remain. Cutting first
        // would leave 1020 line feeds and then 2040 characters, too many for the size check below.
        log.Log(2, L"%s", std::wstring(2000, L'\n')); // escaped first, then cut
    }
    LogFile f = Read();
    ASSERT_EQ(f.lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(f.lines[i], L"[ ODP_LOG_INFO] [TUL] " + cases[i].written) << i;
    // 22 characters of prefix and 1020 of message, 1042 in all.
    EXPECT_EQ(f.lines.back().size(), std::wstring(L"[ ODP_LOG_INFO] [TUL] ").size() + 1020);
}

TEST_F(ovLoggerTest, RotatesAtTheByteLimit) {
    // Each line "[ ODP_LOG_INFO] [TUL] nn" + CR LF is 26 characters, 52 bytes.
    const DWORD max = 3 * 52;
    {
        ovLogger log(1, path, 0, max);
        log.Log(2, L"%02d", 1);
        log.Log(2, L"%02d", 2);
        // Checked while the logger is open, to show that the backup comes with the third line and
        // not earlier.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("TUL.log.bak")));
        log.Log(2, L"%02d", 3); // the size reaches the maximum: rotate
        // Goes to the new file, which gets a mark of its own.
        log.Log(2, L"%02d", 4);
    }
    LogFile bak = Read("TUL.log.bak");
    EXPECT_TRUE(bak.hasMark);
    EXPECT_THAT(bak.lines, ElementsAre(L"[ ODP_LOG_INFO] [TUL] 01", L"[ ODP_LOG_INFO] [TUL] 02",
                                       L"[ ODP_LOG_INFO] [TUL] 03"));
    LogFile now = Read();
    EXPECT_TRUE(now.hasMark);
    EXPECT_THAT(now.lines, ElementsAre(L"[ ODP_LOG_INFO] [TUL] 04"));
}

TEST_F(ovLoggerTest, CountsFromTheSizeOfAnExistingFile) {
    dir.Write("TUL.log", "\xFF\xFE" + text::ToUtf16Le(L"old line\r\n")); // 22 bytes
    {
        // The limit is exactly the old 22 bytes plus one line of 52, so this also shows that
        // reaching the limit is enough. A logger that counted from 0 would not rotate here.
        ovLogger log(1, path, 0, 22 + 52);
        log.Log(2, L"%02d", 1); // 74 bytes: rotate
    }
    LogFile bak = Read("TUL.log.bak");
    EXPECT_THAT(bak.lines, ElementsAre(L"old line", L"[ ODP_LOG_INFO] [TUL] 01")); // appended, no second mark
    // The rotation follows the write at once and leaves a new file that holds the mark and nothing
    // else.
    EXPECT_EQ(dir.Read("TUL.log"), "\xFF\xFE");
}

TEST_F(ovLoggerTest, RotatesAtStartUpWhenTheFileIsAlreadyFull) {
    // 2 + 198 bytes, exactly the limit of 200 used below.
    const std::string full = "\xFF\xFE" + std::string(198, 'a');
    dir.Write("TUL.log", full);
    // One backup is kept: the rotation has to replace this one.
    dir.Write("TUL.log.bak", "older backup");
    {
        ovLogger log(1, path, 0, 200);
        log.Log(1, L"fresh");
    }
    // Compared as bytes, because the filler is not made of log lines.
    EXPECT_EQ(dir.Read("TUL.log.bak"), full);
    LogFile now = Read();
    EXPECT_TRUE(now.hasMark);
    EXPECT_THAT(now.lines, ElementsAre(L"[ ODP_LOG_WARN] [TUL] fresh"));
}

TEST_F(ovLoggerTest, ConcurrentWritersNeverInterleaveWithinALine) {
    constexpr int kThreads = 8, kLines = 200;
    {
        ovLogger log(1, path, 15, kMax);
        std::vector<std::thread> threads;
        // t is captured by value since the loop changes it while the threads run. The rest is
        // captured by reference, so the threads must be joined before log goes.
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) log.Log(3, L"thread %d line %03d %s", t, i, std::wstring(40, L'a' + t));
        });
        for (auto& th : threads) th.join();
    }
    LogFile f = Read();
    ASSERT_EQ(f.lines.size(), size_t(kThreads * kLines));
    // The line number expected next from each thread; a lost, repeated or reordered line breaks
    // the comparison below.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : f.lines) {
        ASSERT_THAT(text::ToUtf8(line), MatchesRegex(R"(\[[0-9/: ]+ ODP_LOG_DEBUG\] \[TUL\] thread [0-7] line .*)"));
        size_t at = line.find(L"thread ");
        // "thread " has 7 characters, so the digit stands at at + 7. The pattern above has already
        // made sure that it is 0 to 7, a valid index into next.
        int t = line[at + 7] - L'0';
        // One thread's lines keep their order, and each is whole.
        EXPECT_EQ(line.substr(at), FormatW(L"thread %d line %03d %s", t, next[t]++, std::wstring(40, L'a' + t)));
    }
}

TEST_F(ovLoggerTest, LogFileIsNotInheritedByChildProcesses) {
    // Stays open during the test, which looks for the log among the process's own descriptors.
    ovLogger log(1, path, 7, kMax);
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A link that cannot be read gives an empty path through ec instead of an exception, and
        // is passed over.
        if (std::filesystem::read_symlink(entry.path(), ec) != dir.Path("TUL.log")) continue;
        ++found;
        std::ifstream in("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key, flags;
        // The file holds pairs of label and value. The loop ends once the label is "flags:", with
        // its value left in flags.
        while (in >> key >> flags && key != "flags:") {
        }
        // The kernel prints the flags in octal, hence base 8.
        EXPECT_NE(std::stoul(flags, nullptr, 8) & 02000000, 0u) << "O_CLOEXEC";
    }
    // Also keeps the test from passing when the loop has matched no descriptor and so checked
    // nothing.
    EXPECT_EQ(found, 1);
}

TEST_F(ovLoggerTest, DisabledLoggerWritesNothing) {
    // The first argument 0 switches the logger off: even the file is not created.
    ovLogger off(0, path, 7, kMax);
    off.Log(0, L"dropped %d", 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("TUL.log")));
    ovLogger noPath(1, L"", 7, kMax);
    noPath.Log(0, L"dropped");
    // A missing folder is not created for the log; the line is dropped.
    ovLogger noFolder(1, dir.WPath("missing/TUL.log"), 7, kMax);
    noFolder.Log(0, L"dropped");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST_F(ovLoggerTest, AppCoreRoutesTulLogAndPlatformReports) {
    TulLog(0, L"no application yet"); // nothing to write to, nothing happens
    {
        ovAppCore app;
        ovLogger log(1, path, 0, kMax);
        app.SetLogger(&log);
        TulLog(2, L"engine %s", L"up");
        platformlog::Write(1, L"registry file corrupt");
        // Detached while log still exists, so the next line tests the routing and not a destroyed
        // logger.
        app.SetLogger(nullptr);
        TulLog(2, L"after");
    }
    // Both app and log are gone here, and the report must be dropped without reaching either.
    platformlog::Write(1, L"no sink any more");
    EXPECT_THAT(Read().lines, ElementsAre(L"[ ODP_LOG_INFO] [TUL] engine up", L"[ ODP_LOG_WARN] [TUL] registry file corrupt"));
}

} // namespace
