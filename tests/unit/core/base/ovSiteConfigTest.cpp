// The site file: who may read it, what happens to one that is refused, and the values whose
// form the devices and the poller rely on.
#include "core/base/TulLog.h"
#include "core/base/ovLogger.h"
#include "core/base/ovSiteConfig.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/site/SiteFile.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

// Has to be accepted as it stands, so that each refusal below comes from the file's mode, kind,
// size or owner and not from its text.
constexpr char kGood[] = "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Security]\nTokenConstant=Q7#zk\n";

// A logger of the test's own; its lines as one text.
struct CapturedLog {
    TempDir dir;
    // Declared after dir because it writes into that folder; it is also destroyed before the
    // folder.
    ovLogger logger{1, dir.WPath("t.log"), 0, 0xA00000};
    // The logger set here is shared by the whole process, so two of these must not overlap: the
    // first to go would switch off the other.
    CapturedLog() { SetTulLogger(&logger); }
    // Runs before the members are destroyed, so the shared pointer is cleared while logger still
    // exists.
    ~CapturedLog() { SetTulLogger(nullptr); }
    // Reads the file while the logger is open, so it shows what has been written up to this call.
    std::wstring Text() const { return text::FromUtf16Le(dir.Read("t.log")); }
};

TEST(SiteFile, RefusedUnlessOnlyItsOwnerCanReadIt) {
    struct Case {
        const char* name;
        // Puts the case's file at the path, or leaves nothing there for the missing one.
        std::function<void(const std::string& path)> make;
        const wchar_t* why; // empty: accepted
    };
    // Makes a maker for one mode. The mode is captured by value because the outer call has ended
    // when the maker runs, and chmod comes after the write so that the umask has no say in the
    // result.
    auto withMode = [](mode_t mode) {
        return [mode](const std::string& path) {
            testsite::Write(path, kGood);
            ::chmod(path.c_str(), mode);
        };
    };
    // The owner's write bit does not matter, but one read or write bit for group or others is
    // enough to refuse: 0620 fails for the group's write bit alone. A section without values
    // counts as empty. The oversized file is kGood plus 1 MiB of comment characters, so its size
    // is all that is wrong with it.
    const Case cases[] = {
        {"0600", withMode(0600), L""},
        {"0400", withMode(0400), L""},
        {"0644", withMode(0644), L"can be read or written by other users (mode 0644)"},
        {"0666", withMode(0666), L"(mode 0666)"},
        {"0640", withMode(0640), L"(mode 0640)"},
        {"0620", withMode(0620), L"(mode 0620)"},
        {"0602", withMode(0602), L"(mode 0602)"},
        {"missing", [](const std::string&) {}, L"is missing"},
        {"empty", [](const std::string& path) { testsite::Write(path, ""); }, L"is empty"},
        {"comments only", [](const std::string& path) { testsite::Write(path, "# nothing\n[ODP]\n"); }, L"is empty"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         L"is not a regular file"},
        {"larger than 1 MiB",
         [](const std::string& path) { testsite::Write(path, std::string(kGood) + std::string(1 << 20, '#')); },
         L"is larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A new folder for each case, so that the missing file really is missing.
        const std::string path = dir.Path("tul.conf");
        c.make(path);
        ovSiteConfig config(path);
        const std::wstring why = c.why;
        EXPECT_EQ(config.Loaded(), why.empty());
        if (why.empty()) {
            EXPECT_EQ(config.Refusal(), L"");
            // Asked in lower case while the file has [ODP] GroupAddress: section and key are found
            // whatever their case.
            EXPECT_EQ(config.Value(L"odp", L"groupaddress"), L"03:00:5e:c1:c1:01");
        } else {
            // Each refusal has to name the file as well as the reason.
            EXPECT_NE(config.Refusal().find(text::FromUtf8(path)), std::wstring::npos) << text::ToUtf8(config.Refusal());
            EXPECT_NE(config.Refusal().find(why), std::wstring::npos) << text::ToUtf8(config.Refusal());
            EXPECT_EQ(config.Value(L"ODP", L"GroupAddress"), L""); // none of its values is used
        }
    }
}

TEST(SiteFile, RefusedWhenItBelongsToAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    TempDir dir;
    const std::string path = dir.Path("tul.conf");
    testsite::Write(path, kGood);
    // Root can still open the file, so the refusal has to come from the owner check and not from a
    // failed read.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ovSiteConfig config(path);
    EXPECT_FALSE(config.Loaded());
    EXPECT_NE(config.Refusal().find(L"belongs to user 65534"), std::wstring::npos) << text::ToUtf8(config.Refusal());
}

// The entry's check says why on stderr and in the log.
TEST(SiteFile, StartupCheckReportsTheRefusal) {
    TempDir dir;
    const std::string path = dir.Path("tul.conf");
    testsite::Write(path, kGood);
    ::chmod(path.c_str(), 0644);
    // Names the file for the shared configuration; the Reload that follows is needed to make the
    // new path take effect.
    setenv("TUL_CONFIG", path.c_str(), 1);
    ovSiteConfig::Reload();
    // Must exist before the check, since a line logged earlier would not reach its file.
    CapturedLog log;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ovSiteConfig::CheckAtStartup());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find("0644"), std::string::npos) << err;
    EXPECT_NE(log.Text().find(L"ODP_LOG_ERROR] [TUL] site configuration refused: " + text::FromUtf8(path)),
              std::wstring::npos)
        << text::ToUtf8(log.Text());
    ::chmod(path.c_str(), 0600);
    // The changed mode counts from the next load, so without this the check would still report the
    // old refusal.
    ovSiteConfig::Reload();
    EXPECT_TRUE(ovSiteConfig::CheckAtStartup());
    // Put back with another Reload, because the folder of this test is about to go and later tests
    // use the same shared configuration.
    unsetenv("TUL_CONFIG");
    ovSiteConfig::Reload();
}

TEST(SiteFile, TokenConstantIsFivePrintableAsciiCharacters) {
    struct Case {
        const char* name;
        std::string line; // the bytes after "TokenConstant="
        std::optional<std::string> constant;
    };
    // The count alone does not decide. "Q7", U+00E9, "zk" is five characters but six bytes in
    // UTF-8, and the Latin-1 file has five bytes that are not UTF-8; both are refused. A blank is
    // printable, so "a b c" passes.
    const Case cases[] = {
        {"five characters", "Q7#zk", "Q7#zk"},
        {"with a blank inside", "a b c", "a b c"},
        {"the old demo constant", "DEMO-TOKEN-CONSTANT", std::nullopt},
        {"four", "Q7#z", std::nullopt},
        {"six", "Q7#zk!", std::nullopt},
        {"a character outside Latin-1", "Q7\xE2\x82\xACk", std::nullopt},       // U+20AC in UTF-8
        {"a Latin-1 character", "Q7\xC3\xA9zk", std::nullopt},                  // U+00E9 in UTF-8
        {"a file in Latin-1", "Q7\xE9zk", std::nullopt},                        // not UTF-8 at all
        {"a control character", "Q7\x01zk", std::nullopt},
        {"missing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        // KeyText follows on its own line, so the constant has to end at the line feed. The name
        // given first is the one expected in the log line.
        const ovSiteConfig config =
            ovSiteConfig::FromBytes("/etc/tul/tul.conf", "[Security]\nTokenConstant=" + c.line + "\nKeyText=x\n");
        // Reading the value is what may log, so this must come before log.Text().
        EXPECT_EQ(config.TokenConstant(), c.constant);
        const bool logged = log.Text().find(L"ODP_LOG_ERROR] [TUL] [Security] TokenConstant in /etc/tul/tul.conf") !=
                            std::wstring::npos;
        // A missing constant is logged like a malformed one, unlike the empty ExemptPrefix in the
        // next test.
        EXPECT_EQ(logged, !c.constant.has_value()) << text::ToUtf8(log.Text());
    }
}

TEST(SiteFile, ExemptPrefixIsThreeHexPairs) {
    struct Case {
        const char* text;
        std::optional<std::array<std::uint8_t, 3>> prefix;
        bool logged;
    };
    // Colons or hyphens are accepted, but not both in one value, and each byte needs two digits:
    // "0:1a:2b" is refused. An empty value means that no prefix is set, so it gives none without
    // an error line.
    const Case cases[] = {
        {"00:1a:2b", std::array<std::uint8_t, 3>{0x00, 0x1a, 0x2b}, false},
        {"00-1A-2B", std::array<std::uint8_t, 3>{0x00, 0x1a, 0x2b}, false},
        {"FF:ff:0F", std::array<std::uint8_t, 3>{0xff, 0xff, 0x0f}, false},
        {"", std::nullopt, false},
        {"00:1a-2b", std::nullopt, true},
        {"00:1a", std::nullopt, true},
        {"00:1a:2b:3c", std::nullopt, true},
        {"0:1a:2b", std::nullopt, true},
        {"00:1a:2g", std::nullopt, true},
        {"00.1a.2b", std::nullopt, true},
        {"001a2b", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CapturedLog log;
        const ovSiteConfig config = ovSiteConfig::FromBytes("site", std::string("[Poller]\nExemptPrefix=") + c.text + "\n");
        // Called before the log is read, for the same reason as TokenConstant above.
        EXPECT_EQ(config.ExemptPrefix(), c.prefix);
        EXPECT_EQ(log.Text().find(L"[Poller] ExemptPrefix") != std::wstring::npos, c.logged) << text::ToUtf8(log.Text());
    }
}

TEST(SiteFile, TypedReadersTakeTheFileFormat) {
    // Combines what an edited file may contain: a UTF-8 mark, a comment, CR LF line ends, blanks
    // around the equals sign and a section name in lower case. None of it may show in the values.
    const ovSiteConfig config = ovSiteConfig::FromBytes(
        "site", "\xEF\xBB\xBF# site\r\n[Hosts]\r\nUpdateHost = updates.example\r\n[links]\r\n"
                "DownloadPage=https://dl.example/tul\r\nApWizardPage=https://dl.example/apw\r\n"
                "[Update]\r\nInstallerPublicKey=MCowBQYDK2VwAyEA\r\n");
    EXPECT_EQ(config.UpdateHost(), L"updates.example");
    EXPECT_EQ(config.DownloadPage(), L"https://dl.example/tul");
    EXPECT_EQ(config.ApWizardPage(), L"https://dl.example/apw");
    EXPECT_EQ(config.InstallerPublicKey(), L"MCowBQYDK2VwAyEA");
    // A key that is not there gives an empty text.
    EXPECT_EQ(ovSiteConfig::FromBytes("site", "[Hosts]\n").UpdateHost(), L"");
}

} // namespace
