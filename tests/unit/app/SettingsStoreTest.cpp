/*
 * Runs the application object's settings against its two stores, the registry and tul.ini, and
 * checks what each holds after a first start, a restart, damage or a killed writer.
 * SettingsFixture picks the store through environment variables, so it must exist before the
 * application object starts. Tests then go through the setters and getters, or look into the store
 * directly with RegText, RegValueType and IniText to see what was really written. Shared behaviour
 * runs once per store through the parameter; the rest is split by store because the two differ in
 * details.
 */
#include "app/CTULExecCore.h"
#include "app/RegistryAccess.h"
#include "core/base/ovLogger.h"
#include "platform/win32/Format.h"
#include "platform/win32/ProfileIni.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Built from the version macros, so the expectations follow a version change by themselves.
const std::wstring kVersion = FormatW(L"%d.%d.%d", TUL_VERSION_MAJOR, TUL_VERSION_MINOR, TUL_VERSION_PATCH);
constexpr const wchar_t* kGuiKey = L"SOFTWARE\\Orvex\\TUL\\GUI";
constexpr const wchar_t* kSettingKey = L"SOFTWARE\\Orvex\\TUL\\Setting";

enum class Store { Registry, Ini };

// A data folder and a registry of the test's own; Store::Ini points the registry at a
// folder that cannot exist, so every section falls back to "tul.ini".
struct SettingsFixture {
    TempDir dir;
    SettingsFixture(Store store) {
        // The environment belongs to the whole process: a second fixture alive at the same time
        // would redirect the first, and its end would unset the variables for both.
        setenv("XDG_DATA_HOME", dir.Path("xdg").c_str(), 1);
        std::filesystem::create_directories(dir.Path("xdg/TUL"));
        // A path that leads through a regular file cannot be created, whatever rights the test
        // runs with.
        dir.Write("plainfile", "x");
        setenv("TUL_REGISTRY_ROOT", dir.Path(store == Store::Registry ? "registry" : "plainfile/registry").c_str(), 1);
    }
    ~SettingsFixture() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("TUL_REGISTRY_ROOT");
    }
    // Reads the program's version first and then the settings. LoggedStart and the forked writer
    // repeat these steps in the same order, so a change here belongs there too.
    std::unique_ptr<CTULExecCore> Start() {
        auto app = std::make_unique<CTULExecCore>();
        app->ReadOwnVersion();
        app->LoadSettings();
        return app;
    }
    std::string Ini() { return dir.Read("xdg/TUL/tul.ini"); }
    bool HasIni() { return std::filesystem::exists(dir.Path("xdg/TUL/tul.ini")); }
};

// Direct looks into the registry, past the store.
std::wstring RegText(const wchar_t* keyPath, const wchar_t* name) {
    // Opened with both flags false, so looking never creates the key. A missing key and a missing
    // value both give "<absent>".
    HKEY key = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, keyPath, false, false);
    std::wstring v = RegReadString(key, name, L"<absent>");
    if (key) RegCloseKey(key);
    return v;
}

DWORD RegValueType(const wchar_t* keyPath, const wchar_t* name) {
    HKEY key = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, keyPath, false, false);
    // Stays REG_NONE when the key or the value is missing, which is how the tests recognise an
    // absent value.
    DWORD type = REG_NONE;
    if (key) {
        RegQueryValueExW(key, name, nullptr, &type, nullptr, nullptr);
        RegCloseKey(key);
    }
    return type;
}

void RegSet(const wchar_t* keyPath, const std::function<void(HKEY)>& write) {
    HKEY key = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, keyPath, true, true);
    // A failed ASSERT leaves only this helper; the calling test goes on without its value.
    ASSERT_NE(key, nullptr);
    write(key);
    RegCloseKey(key);
}

std::wstring IniText(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    // Roomy enough for the longest values here, so a cut seen in a test is not made by this read.
    // The count n leaves out the terminator.
    wchar_t buf[600];
    DWORD n = GetPrivateProfileStringW(section, key, L"<absent>", buf, 600, path.c_str());
    return std::wstring(buf, n);
}

class SettingsStoreTest : public ::testing::TestWithParam<Store> {
protected:
    SettingsFixture fx{GetParam()};
};

TEST_P(SettingsStoreTest, DefaultsOnAFirstStart) {
    auto app = fx.Start();
    EXPECT_EQ(app->GetCtrlListColumns(), L"");
    EXPECT_EQ(app->GetEtag(), L"");
    EXPECT_EQ(app->GetStarted(), 0);
    EXPECT_EQ(app->GetAdapter(), L"");
    EXPECT_EQ(app->GetFwInfoUpdate(), L"");
    EXPECT_EQ(app->GetMinLocator(), 30u);
    EXPECT_EQ(app->GetSection(), L"en-US");
}

TEST_P(SettingsStoreTest, EverySettingRoundTripsAcrossARestart) {
    {
        // The block ends the first object after CloseSettings, so the second start can know only
        // what reached the store.
        auto app = fx.Start();
        app->SetCtrlListColumns(L"1 2 8 4 10 20 40 80 100 200 400 800");
        app->SetEtag(L"\"5e1f-abc\"");
        app->SetStarted(1);
        app->SetAdapter(L"Intel(R) Ethernet \u00e9 adapter");
        app->SetFwInfoUpdate(L"Mar 05 2024 14:07:09");
        app->SetMinLocator(45);
        app->SetSection(L"fr-FR");
        app->SetLanguage(L"Fran\u00e7ais");
        app->CloseSettings();
    }
    auto app = fx.Start();
    EXPECT_EQ(app->GetCtrlListColumns(), L"1 2 8 4 10 20 40 80 100 200 400 800");
    EXPECT_EQ(app->GetEtag(), L"\"5e1f-abc\"");
    EXPECT_EQ(app->GetStarted(), 1);
    EXPECT_EQ(app->GetAdapter(), L"Intel(R) Ethernet \u00e9 adapter");
    EXPECT_EQ(app->GetFwInfoUpdate(), L"Mar 05 2024 14:07:09");
    EXPECT_EQ(app->GetMinLocator(), 45u);
    // The language is looked up in the store itself, because a start writes a default language and
    // must not replace the chosen one.
    EXPECT_EQ(app->GetSection(), L"fr-FR");
    // The loader keeps a chosen language.
    if (GetParam() == Store::Registry)
        EXPECT_EQ(RegText(kSettingKey, L"Language"), L"Fran\u00e7ais");
    else
        EXPECT_EQ(IniText(CTULExecCore::GetIniPath(), L"Setting", L"Language"), L"Fran\u00e7ais");
}

TEST_P(SettingsStoreTest, EmptyTextReadsAsTheDefault) {
    auto app = fx.Start();
    app->SetEtag(L"x");
    // The earlier "x" shows that the empty text really replaces a value and is not simply ignored.
    app->SetEtag(L"");
    EXPECT_EQ(app->GetEtag(), L"");
    // The en-US default is put into the store by the start, so once it is overwritten with an
    // empty text the getter gives "" and not en-US.
    app->SetSection(L"");
    EXPECT_EQ(app->GetSection(), L"");
}

INSTANTIATE_TEST_SUITE_P(BothStores, SettingsStoreTest, ::testing::Values(Store::Registry, Store::Ini),
                         [](const auto& info) { return info.param == Store::Registry ? "Registry" : "Ini"; });

TEST(SettingsRegistryTest, FirstStartWritesTheRegistryDefaultsOnly) {
    SettingsFixture fx(Store::Registry);
    auto app = fx.Start();
    EXPECT_EQ(RegText(kGuiKey, L"Version"), kVersion);
    EXPECT_EQ(RegText(kSettingKey, L"Section"), L"en-US");
    EXPECT_EQ(RegText(kSettingKey, L"Language"), L"English (United States)");
    // The number is stored as a REG_DWORD, not as text.
    EXPECT_EQ(RegValueType(kSettingKey, L"MinLocator"), REG_DWORD);
    // These settings have defaults too, but a start does not store them; they appear only once
    // set.
    for (const wchar_t* absent : {L"CtrlListColumns", L"Etag", L"Started"})
        EXPECT_EQ(RegValueType(kGuiKey, absent), REG_NONE) << absent;
    for (const wchar_t* absent : {L"Adapter", L"FwInfoUpdate"})
        EXPECT_EQ(RegValueType(kSettingKey, absent), REG_NONE) << absent;
    EXPECT_FALSE(fx.HasIni());
}

TEST(SettingsRegistryTest, StoredVersionIsRewrittenOnlyWhenItDiffers) {
    struct Case {
        std::wstring stored;
        std::wstring after;
    };
    // Leading zeros and a fourth part do not count as a difference, so "0" before each number or
    // ".7" at the end leaves the stored text untouched. Too few parts, an empty text or no number
    // at all gets the current version.
    const std::wstring padded = FormatW(L"0%d.0%d.0%d", TUL_VERSION_MAJOR, TUL_VERSION_MINOR, TUL_VERSION_PATCH);
    const std::wstring longer = kVersion + L".7";
    const Case cases[] = {
        {L"0.0.1", kVersion}, {L"", kVersion}, {L"1.0", kVersion}, {L"garbage", kVersion},
        {padded, padded},     {longer, longer},
    };
    for (const Case& c : cases) {
        SettingsFixture fx(Store::Registry);
        RegSet(kGuiKey, [&](HKEY k) { RegWriteString(k, L"Version", c.stored.c_str()); });
        fx.Start();
        EXPECT_EQ(RegText(kGuiKey, L"Version"), c.after) << c.stored;
    }
}

TEST(SettingsRegistryTest, MinLocatorZeroBecomes30) {
    SettingsFixture fx(Store::Registry);
    // The registry's 0 is replaced on start, whereas a 0 in tul.ini is kept.
    RegSet(kSettingKey, [](HKEY k) { RegWriteDword(k, L"MinLocator", 0); });
    EXPECT_EQ(fx.Start()->GetMinLocator(), 30u);
}

TEST(SettingsRegistryTest, ValuesOfTheWrongTypeGiveDefaults) {
    SettingsFixture fx(Store::Registry);
    RegSet(kGuiKey, [](HKEY k) {
        RegWriteDword(k, L"Etag", 5);
        // Four bytes, low byte first, read as 2 although the type says text: only the size matters
        // for a number. Etag is the reverse case, where a number does not pass for text.
        RegSetValueExW(k, L"Started", 0, REG_SZ, reinterpret_cast<const BYTE*>("\x02\0\0\0"), 4);
    });
    auto app = fx.Start();
    // Written after the start, which would otherwise have a chance to put 30 in its place. The
    // getter reads the store anew and falls back to its own 0.
    RegSet(kSettingKey, [](HKEY k) { RegWriteString(k, L"MinLocator", L"45"); }); // 6 bytes: too long
    EXPECT_EQ(app->GetEtag(), L"");
    EXPECT_EQ(app->GetStarted(), 2);
    EXPECT_EQ(app->GetMinLocator(), 0u);
}

TEST(SettingsIniTest, UnusableRegistryMakesTulIniWithTheDefaults) {
    SettingsFixture fx(Store::Ini);
    auto app = fx.Start();
    // Compares the whole file, so the order of sections and keys and the CR LF line ends are fixed
    // as well.
    EXPECT_EQ(fx.Ini(), text::ToUtf8(L"[GUI]\r\nVersion=" + kVersion +
                                     L"\r\n[Setting]\r\nSection=en-US\r\nLanguage=English (United States)\r\n"
                                     L"MinLocator=30\r\n"));
    app->SetStarted(1);
    // The ini store keeps numbers as decimal text.
    EXPECT_EQ(IniText(CTULExecCore::GetIniPath(), L"GUI", L"Started"), L"1");
}

TEST(SettingsIniTest, MinLocatorZeroStaysAndTextIsReadByLeadingDigits) {
    struct Case {
        const char* stored;
        DWORD expected;
    };
    // An empty value counts as missing and gives 30, but "abc" has no leading digits and gives 0.
    // Reading skips a leading blank and stops at the first character that is not a digit, so
    // "12abc" is 12.
    const Case cases[] = {{"0", 0}, {"", 30}, {"12abc", 12}, {"abc", 0}, {" 7", 7}};
    for (const Case& c : cases) {
        SettingsFixture fx(Store::Ini);
        fx.dir.Write("xdg/TUL/tul.ini", std::string("[Setting]\r\nMinLocator=") + c.stored + "\r\n");
        EXPECT_EQ(fx.Start()->GetMinLocator(), c.expected) << c.stored;
    }
}

TEST(SettingsIniTest, LongValuesAreCutTo259) {
    SettingsFixture fx(Store::Ini);
    auto app = fx.Start();
    // Of 300 letters the first 259 come back. The test sees only the result, not whether the write
    // or the read cuts.
    app->SetAdapter(std::wstring(300, L'a'));
    EXPECT_EQ(app->GetAdapter(), std::wstring(259, L'a'));
}

// A logger of the test's own behind the application object.
struct LoggedStart {
    // Held by reference, so the fixture must be declared before this object and outlive it.
    SettingsFixture& fx;
    std::unique_ptr<CTULExecCore> app = std::make_unique<CTULExecCore>();
    std::unique_ptr<ovLogger> log;
    explicit LoggedStart(SettingsFixture& f) : fx(f) {
        log = std::make_unique<ovLogger>(1, fx.dir.WPath("TUL.log"), 0, 0xA00000);
        // The logger is attached before loading, so that messages from the load itself reach the
        // file.
        app->SetLogger(log.get());
        app->ReadOwnVersion();
        app->LoadSettings();
    }
    // log is declared after app and is therefore destroyed before it. Detaching first keeps app
    // from holding a pointer to a dead logger.
    ~LoggedStart() { app->SetLogger(nullptr); }
    std::wstring Log() { return text::FromUtf16Le(fx.dir.Read("TUL.log")); }
};

TEST(SettingsIniTest, MissingDataFolderGivesTheLoadersDefaultsAndLogsFailedWrites) {
    SettingsFixture fx(Store::Ini);
    // The fixture made this folder, so removing it leaves neither store usable: the registry path
    // is blocked and tul.ini has nowhere to go.
    std::filesystem::remove_all(fx.dir.Path("xdg/TUL"));
    LoggedStart start(fx);
    EXPECT_FALSE(fx.HasIni());
    EXPECT_EQ(start.app->GetSection(), L"en-US");
    EXPECT_EQ(start.app->GetMinLocator(), 30u);
    EXPECT_EQ(start.app->GetAdapter(), L"");
    start.app->SetAdapter(L"eth0");
    // The failed write is not remembered in memory: the getter still gives the default, and only
    // the log tells of the loss.
    EXPECT_EQ(start.app->GetAdapter(), L"");
    const std::wstring log = start.Log();
    EXPECT_NE(log.find(L"ODP_LOG_WARN] [TUL] setting Setting\\Adapter could not be written"), std::wstring::npos)
        << text::ToUtf8(log);
}

// The store files as the program left them, then damaged: what can be read stays, on the
// next start and after the next write.
TEST(SettingsCorruptionTest, DamagedStoreFilesKeepEverySetting) {
    struct Damage {
        const char* name;
        std::function<void(const std::string& path)> apply;
        bool readable;         // the settings survive
        // Whether the damaged file is set aside under its own name plus ".bad". The two stores
        // differ: a bad line makes the registry file be set aside although its values survive,
        // while tul.ini just stays in use.
        bool keptAsBad[2];     // registry, tul.ini
    };
    // Turns a change of text into a change of a file. Binary mode keeps CR and NUL bytes as they
    // are, and change is captured by copy because the returned function outlives this call.
    auto edit = [](const std::function<std::string(std::string)>& change) {
        return [change](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            in.close();
            std::ofstream(path, std::ios::binary | std::ios::trunc) << change(bytes);
        };
    };
    auto afterFirstLine = [](std::string insert) {
        // In tul.ini the new line lands right below [GUI], ahead of Version. Without any line end,
        // find gives npos, npos + 1 wraps to 0, and the text goes to the front.
        return [insert](std::string bytes) { return bytes.insert(bytes.find('\n') + 1, insert); };
    };
    const Damage damages[] = {
        {"CR LF line ends", edit([](std::string b) {
             // Drops each CR before writing CR LF, so tul.ini, which has such line ends already,
             // does not get them doubled.
             std::string out;
             for (char c : b)
                 if (c != '\r') out += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return out;
         }),
         true, {false, false}},
        {"one bad line", edit(afterFirstLine("this line does not parse\n")), true, {true, false}},
        {"a NUL byte", edit(afterFirstLine(std::string("bad\0line\n", 9))), true, {true, false}},
        {"a file that cannot be read",
         [](const std::string& path) {
             // A folder under the file's name cannot be opened as a file even by root, which
             // taking away read permission would not ensure.
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         false, {true, true}},
    };
    for (Store store : {Store::Registry, Store::Ini}) {
        for (const Damage& d : damages) {
            SCOPED_TRACE(std::string(store == Store::Registry ? "registry: " : "tul.ini: ") + d.name);
            SettingsFixture fx(store);
            {
                auto app = fx.Start();
                app->SetAdapter(L"eth7");
                app->SetMinLocator(45);
                app->SetSection(L"fr-FR");
                // Closed before the damage is done, so the first object cannot write over the
                // damaged file later.
                app->CloseSettings();
            }
            const std::string file = fx.dir.Path(store == Store::Registry ? "registry/hklm.reg" : "xdg/TUL/tul.ini");
            d.apply(file);
            LoggedStart start(fx);
            // The write comes before the checks, so they also catch a store that loads well but
            // loses the old settings when it is saved again.
            start.app->SetEtag(L"e1");
            EXPECT_EQ(start.app->GetEtag(), L"e1");
            EXPECT_EQ(start.app->GetAdapter(), d.readable ? L"eth7" : L"");
            // When nothing could be read, the values are those of a first start: 30, en-US and an
            // empty adapter.
            EXPECT_EQ(start.app->GetMinLocator(), d.readable ? 45u : 30u);
            EXPECT_EQ(start.app->GetSection(), d.readable ? L"fr-FR" : L"en-US");
            const bool bad = d.keptAsBad[store == Store::Registry ? 0 : 1];
            EXPECT_EQ(std::filesystem::exists(file + ".bad"), bad);
            const std::wstring log = start.Log();
            // An error entry and a mention of ".bad" must both be in the log exactly when a file
            // was set aside. The two are searched apart and need not share a line.
            EXPECT_EQ(log.find(L"ODP_LOG_ERROR] [TUL] ") != std::wstring::npos && log.find(L".bad") != std::wstring::npos,
                      bad)
                << text::ToUtf8(log);
        }
    }
}

// A Latin-1 tul.ini: writing one key leaves the others as they read before.
TEST(SettingsCorruptionTest, WritingOneKeyOfALatin1FileChangesNoOther) {
    SettingsFixture fx(Store::Ini);
    // The lone byte E9 is not valid UTF-8, so the whole file is read as Latin-1. The bytes C3 A9
    // in Adapter are therefore two characters, though in UTF-8 they would be one.
    fx.dir.Write("xdg/TUL/tul.ini", "[GUI]\r\nEtag=caf\xE9\r\n[Setting]\r\nAdapter=\xC3\xA9th0\r\nMinLocator=30\r\n");
    auto app = fx.Start();
    const std::wstring adapter = app->GetAdapter();
    EXPECT_EQ(adapter, L"\u00c3\u00a9th0");
    // This replaces the only byte that kept the file from being valid UTF-8. If Adapter's bytes
    // stayed as they were, the next read could take C3 A9 for a single letter and change a setting
    // nobody wrote.
    app->SetEtag(L"e1");
    EXPECT_EQ(app->GetAdapter(), adapter);
    EXPECT_EQ(app->GetEtag(), L"e1");
}

TEST(SettingsCorruptionTest, KilledWriterLosesNothingInTulIni) {
    SettingsFixture fx(Store::Ini);
    // The temporary object is gone at the end of this statement, so no open application object is
    // carried into the fork.
    fx.Start()->SetAdapter(L"keep me");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto app = std::make_unique<CTULExecCore>();
        app->ReadOwnVersion();
        app->LoadSettings();
        // Writes without a pause, so the kill can land at any point of a write. The 200 letters
        // make each write longer.
        for (int i = 0;; ++i) app->SetEtag(FormatW(L"etag-%d-%s", i, std::wstring(200, L'x')));
    }
    // Waits until the child's Etag has been read 20 times, not for 20 different values. These
    // reads run while the child is writing.
    for (int seen = 0; seen < 20;)
        if (IniText(CTULExecCore::GetIniPath(), L"GUI", L"Etag") != L"<absent>") ++seen;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Adapter and Version were not being written and must be whole. Etag may hold any of the
    // child's values, so only its beginning is checked.
    EXPECT_EQ(IniText(CTULExecCore::GetIniPath(), L"Setting", L"Adapter"), L"keep me");
    EXPECT_EQ(IniText(CTULExecCore::GetIniPath(), L"GUI", L"Version"), kVersion);
    EXPECT_EQ(IniText(CTULExecCore::GetIniPath(), L"GUI", L"Etag").rfind(L"etag-", 0), 0u);
}

} // namespace
