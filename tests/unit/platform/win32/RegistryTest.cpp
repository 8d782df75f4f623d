/*
 * Runs the registry calls against a store kept in a text file, hklm.reg, in the folder named by
 * TUL_REGISTRY_ROOT. The fixture points that variable at a temporary folder and collects the log,
 * so a test can plant a file, use the API on it and then check values, bytes and warnings. Covered
 * are handles and access rights, the 32-bit and 64-bit views, damaged and older files, and writers
 * that run side by side or get killed.
 */
#include "platform/win32/PlatformLog.h"
#include "platform/win32/Registry.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// The bytes of a literal, NULs included.
template <size_t N> std::string Bytes(const char (&s)[N]) { return std::string(s, N - 1); }

constexpr const wchar_t* kRoot = L"SOFTWARE\\Orvex\\TUL";

struct RegistryTest : ::testing::Test {
    TempDir dir;
    // Filled by the sink set in SetUp. Tests use it to show that a warning came, or that none did.
    std::vector<std::wstring> logged;

    void SetUp() override {
        std::filesystem::create_directories(dir.Path("registry"));
        // The variable holds for the whole process and has to be set before a test's first
        // registry call; TearDown takes it away again.
        setenv("TUL_REGISTRY_ROOT", dir.Path("registry").c_str(), 1);
        platformlog::SetSink([this](BYTE, std::wstring_view m) { logged.emplace_back(m); });
    }
    void TearDown() override {
        // The sink captured this fixture, so it must go before the fixture does.
        platformlog::SetSink(nullptr);
        unsetenv("TUL_REGISTRY_ROOT");
    }

    // The caller closes the handle. On failure the expectation is recorded and the handle comes
    // back null, as the test goes on.
    static HKEY Create(const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, L"", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // In the 32-bit view, where the settings live.
    static LONG Open(const wchar_t* path, DWORD access, HKEY* key) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access | KEY_WOW64_32KEY, key);
    }
    static LONG SetString(HKEY key, const wchar_t* name, std::wstring_view value) {
        // The stored size of a string includes its two-byte terminator, so it is added by hand.
        std::string bytes = text::ToUtf16Le(value) + std::string(2, '\0');
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
    static LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
        // Stores the number's bytes as they lie in memory, so 30 reads back as 1e 00 00 00.
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    static std::string Query(HKEY key, const wchar_t* name, DWORD* type = nullptr) {
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return "<none>";
        std::string data(size, '\0');
        EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size),
                  ERROR_SUCCESS);
        return data;
    }
};

TEST_F(RegistryTest, CreateMakesTheKeyAndItsParents) {
    HKEY missing = nullptr;
    EXPECT_EQ(Open(kRoot, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle null.
    EXPECT_EQ(missing, nullptr);
    DWORD disposition = 0;
    HKEY gui = Create(L"SOFTWARE\\Orvex\\TUL\\GUI", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Same path in other letter case: it must open the existing key and not make a second one.
    HKEY again = Create(L"software\\orvex\\tul\\gui", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY parent = nullptr;
    // Nobody created this key by name; it came into being as the parent of GUI.
    EXPECT_EQ(Open(kRoot, KEY_READ, &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, L"GUI", 0, KEY_READ, &child), ERROR_SUCCESS);
    for (HKEY k : {gui, again, parent, child}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
    HKEY key = Create(kRoot);
    ASSERT_EQ(SetString(key, L"Version", L"1.0.0"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"MinLocator", 30), ERROR_SUCCESS);
    // Seven bytes, and a value name below, made of the characters that have a meaning in the
    // store's file: "=", "%", brackets, a line break, a NUL. Unescaped, they would break the line
    // they are saved on.
    const std::string odd("\x00=%[]\n\xFF", 7);
    ASSERT_EQ(RegSetValueExW(key, L"odd name = [\u00e9]", 0, REG_BINARY, reinterpret_cast<const BYTE*>(odd.data()), 7),
              ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY reader = nullptr;
    // A second handle, opened for reading only, which the refused write below relies on.
    ASSERT_EQ(Open(kRoot, KEY_READ, &reader), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(Query(reader, L"VERSION", &type), text::ToUtf16Le(L"1.0.0") + std::string(2, '\0'));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Query(reader, L"MinLocator", &type), std::string("\x1e\0\0\0", 4));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(Query(reader, L"odd name = [\u00e9]", &type), odd);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(Query(reader, L"Absent"), "<none>");
    EXPECT_EQ(SetDword(reader, L"x", 1), ERROR_ACCESS_DENIED); // opened for reading only
    RegCloseKey(reader);
}

TEST_F(RegistryTest, SmallBufferGetsTheSizeNeeded) {
    HKEY key = Create(kRoot);
    SetString(key, L"Adapter", L"eth0 adapter");
    BYTE four[4];
    DWORD size = sizeof four;
    EXPECT_EQ(RegQueryValueExW(key, L"Adapter", nullptr, nullptr, four, &size), ERROR_MORE_DATA);
    // Twelve characters and the terminator make 13 units of two bytes. The needed size is reported
    // even though the data did not fit.
    EXPECT_EQ(size, 26u);
    // A buffer without a size is refused, as its room is unknown.
    EXPECT_EQ(RegQueryValueExW(key, L"Adapter", nullptr, nullptr, four, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, BadHandles) {
    HKEY key = Create(kRoot);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must be recognised as closed, for a second close as for any other use.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, L"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The predefined root is a valid handle, so the answer is a refusal and not an invalid handle.
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, UnwritableFolderRefusesWritingButNotReading) {
    dir.Write("plainfile", "x");
    // A path below a regular file fails for every user, while permission bits would not stop root.
    setenv("TUL_REGISTRY_ROOT", dir.Path("plainfile/registry").c_str(), 1); // cannot be a folder, even for root
    HKEY key = nullptr;
    // Write access is refused when the key is opened, not at the first write.
    EXPECT_EQ(Open(kRoot, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    // For a reader a store that isn't there is just an empty one: the key is not found and nothing
    // is logged.
    EXPECT_EQ(Open(kRoot, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(logged.empty());
}

// A damaged file loses only its bad lines; the file as it was is kept as ".bad" before the
// first write replaces it.
TEST_F(RegistryTest, DamagedFilesKeepEveryReadableValue) {
    struct Case {
        const char* name;
        std::string file;
        // True where a line is lost in reading. CR LF breaks or a missing header line lose
        // nothing, so they need neither copy nor warning.
        bool keptAsBad;
    };
    // In a value line the number before the colon is the type and the rest is the data in hex: 4
    // is REG_DWORD, and 01000000 is the number 1 in little-endian order.
    const std::string good = "[K]\nv=4:01000000\n";
    const Case cases[] = {
        {"CR LF", "TULREG 2\r\n[K]\r\nv=4:01000000\r\n", false},
        {"no header line", good, false},
        {"a line without a type", "TULREG 2\n[K]\nbroken line\nv=4:01000000\n", true},
        {"a bad hex digit", "TULREG 2\n[K]\nw=1:0g\nv=4:01000000\n", true},
        {"a NUL byte", Bytes("TULREG 2\n[K]\nw=4:01\0\nv=4:01000000\n"), true},
        {"a value before any key", "TULREG 2\nw=4:00\n" + good, true},
        {"a type too large", "TULREG 2\n[K]\nw=99999999999:00\nv=4:01000000\n", true},
        {"a bad escape in a key", "TULREG 2\n[X%4]\nw=4:00\n" + good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        // Removes the copy left by the case before, which would otherwise satisfy or spoil the
        // exists check below.
        std::filesystem::remove(dir.Path("registry/hklm.reg.bad"));
        dir.Write("registry/hklm.reg", c.file);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"K", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        EXPECT_EQ(Query(key, L"v"), std::string("\x01\0\0\0", 4));
        EXPECT_EQ(logged.size(), c.keptAsBad ? 1u : 0u); // a warning, once per file
        // The first write is what replaces the damaged file, so the .bad copy must exist after it
        // and hold the planted bytes unchanged.
        ASSERT_EQ(SetDword(key, L"n", 2), ERROR_SUCCESS);
        EXPECT_EQ(Query(key, L"v"), std::string("\x01\0\0\0", 4));
        EXPECT_EQ(std::filesystem::exists(dir.Path("registry/hklm.reg.bad")), c.keptAsBad);
        if (c.keptAsBad) {
            EXPECT_EQ(dir.Read("registry/hklm.reg.bad"), c.file);
        }
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, UnreadableFileIsKeptAsBadBeforeTheFirstWrite) {
    // The handle is opened while the store is still good, and the file is then swapped for a
    // folder under it. The next query finds nothing, so an open handle gives no stale values.
    HKEY key = Create(L"SOFTWARE\\Orvex\\TUL\\Setting");
    std::filesystem::remove(dir.Path("registry/hklm.reg"));
    std::filesystem::create_directory(dir.Path("registry/hklm.reg")); // reads fail with EISDIR
    dir.Write("registry/hklm.reg/inside", "x");
    EXPECT_EQ(Query(key, L"Section"), "<none>");
    ASSERT_EQ(SetString(key, L"Section", L"en-US"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, L"Section"), text::ToUtf16Le(L"en-US") + std::string(2, '\0'));
    EXPECT_EQ(dir.Read("registry/hklm.reg.bad/inside"), "x");
    // Looks only for the message about the kept file, so other warnings about the unreadable store
    // don't count.
    const auto errors = std::count_if(logged.begin(), logged.end(),
                                      [](const std::wstring& m) { return m.find(L"kept as") != std::wstring::npos; });
    EXPECT_EQ(errors, 1);
    RegCloseKey(key);
}

// The 32-bit view of SOFTWARE is SOFTWARE\WOW6432Node of the 64-bit one; other keys are shared.
TEST_F(RegistryTest, TheTwoViewsAreKeptApart) {
    HKEY key32 = nullptr, key64 = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", 0, L"", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                              nullptr, &key32, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(key32, L"ExecPath", L"x86"), ERROR_SUCCESS);
    HKEY probe = nullptr;
    // The key made in the 32-bit view must be missing from the 64-bit one, both when that is asked
    // for and when no view is named, as the 64-bit view is the default.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", 0, KEY_READ | KEY_WOW64_64KEY, &probe),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    // Spelled out in full, the 32-bit key can be reached from the default view, in any letter
    // case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\wow6432node\\OrVEX\\APW", 0, KEY_READ, &probe),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(probe, L"ExecPath"), text::ToUtf16Le(L"x86") + std::string(2, '\0'));
    RegCloseKey(probe);
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", 0, L"", 0, KEY_ALL_ACCESS, nullptr, &key64,
                              nullptr),
              ERROR_SUCCESS);
    // Same path and name as in the 32-bit view but another value; both must then read back as they
    // were written.
    ASSERT_EQ(SetString(key64, L"ExecPath", L"x64"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key32, L"ExecPath"), text::ToUtf16Le(L"x86") + std::string(2, '\0'));
    EXPECT_EQ(Query(key64, L"ExecPath"), text::ToUtf16Le(L"x64") + std::string(2, '\0'));
    // A sub-key opened from a 32-bit handle stays in that view.
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key32, L"Sub", 0, L"", 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\OrVEX\\APW\\Sub", 0, KEY_READ, &probe),
              ERROR_SUCCESS);
    RegCloseKey(probe);
    for (HKEY k : {key32, key64, sub}) RegCloseKey(k);
}

// A file of the time when both views were one store: each of its keys is in both views.
TEST_F(RegistryTest, AnOlderFileGivesItsKeysToBothViews) {
    // The data is "tulp" in UTF-16 with two NULs after it, 12 bytes in all. The extra NUL must
    // survive, which is why the check below adds four zero bytes.
    dir.Write("registry/hklm.reg", "TULREG 1\n[SOFTWARE\\Orvex\\TUL\\Setting]\nAdapter=1:" +
                                       std::string("74007500") + "6c00700000000000\n");
    for (DWORD view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\TUL\\Setting", 0, KEY_ALL_ACCESS | view, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(Query(key, L"Adapter"), text::ToUtf16Le(L"tulp") + std::string(4, '\0'));
        // Each view stores its own flag. In the second pass the file is already version 2, so
        // "Adapter" must have been carried into both views by the first write.
        ASSERT_EQ(SetDword(key, L"Started", view), ERROR_SUCCESS); // the file becomes version 2
        RegCloseKey(key);
    }
    // rfind with position 0 looks only at the start, so this is a test for the header line.
    EXPECT_EQ(dir.Read("registry/hklm.reg").rfind("TULREG 2\n", 0), 0u);
    HKEY key32 = nullptr;
    ASSERT_EQ(Open(L"SOFTWARE\\Orvex\\TUL\\Setting", KEY_READ, &key32), ERROR_SUCCESS);
    // KEY_WOW64_32KEY is 0x0200, in little-endian order 00 02 00 00. Were the views still one
    // store, the second pass would have left 0x0100 here.
    EXPECT_EQ(Query(key32, L"Started"), std::string("\x00\x02\0\0", 4));
    RegCloseKey(key32);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    HKEY key = Create(kRoot);
    std::vector<std::thread> writers;
    // Odd threads write through a handle of their own to the sub-key, even ones share the handle
    // "key". Both keys live in one file, so a lost update in either shows up below, where all 80
    // values are read.
    for (int t = 0; t < 4; ++t) writers.emplace_back([&, t] {
        HKEY own = Create(L"SOFTWARE\\Orvex\\TUL\\Setting");
        for (DWORD i = 0; i < 20; ++i) {
            std::wstring name = L"v" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            SetDword(t % 2 ? own : key, name.c_str(), i);
        }
        RegCloseKey(own);
    });
    for (auto& w : writers) w.join();
    HKEY setting = Create(L"SOFTWARE\\Orvex\\TUL\\Setting");
    for (int t = 0; t < 4; ++t)
        for (DWORD i = 0; i < 20; ++i) {
            std::wstring name = L"v" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            EXPECT_EQ(Query(t % 2 ? setting : key, name.c_str()), std::string(reinterpret_cast<const char*>(&i), 4));
        }
    RegCloseKey(setting);
    RegCloseKey(key);
}

TEST_F(RegistryTest, KilledWriterLeavesTheOldOrTheNewFile) {
    HKEY key = Create(kRoot);
    ASSERT_EQ(SetDword(key, L"Counter", 0), ERROR_SUCCESS);
    // 4000 characters make a value of 8002 bytes, which gives each rewrite of the file more to do
    // and the kill a better chance to land inside one.
    const std::string padding(4000, 'p');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child loops until it is killed. It must never leave this block, or it would run the rest
    // of the test and remove the parent's folder.
    if (child == 0) {
        for (DWORD i = 1;; ++i) {
            SetDword(key, L"Counter", i);
            SetString(key, L"Padding", std::wstring(padding.begin(), padding.end()));
        }
    }
    // Let the child get well into its writes, then kill it mid-way.
    for (int seen = 0; seen < 20;) {
        DWORD type = 0;
        std::string value = Query(key, L"Counter", &type);
        if (value != std::string(4, '\0')) ++seen;
    }
    kill(child, SIGKILL);
    // The child has to be gone before the last query, so that nothing still writes. SIGKILL can't
    // be caught, so it had no chance to tidy up.
    waitpid(child, nullptr, 0);
    // Which count was saved last is unknown, so only a whole four-byte value is asked for; the
    // empty log shows that the file was not found damaged.
    EXPECT_EQ(Query(key, L"Counter").size(), 4u);
    EXPECT_TRUE(logged.empty());
    RegCloseKey(key);
}

} // namespace
