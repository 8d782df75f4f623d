#include "platform/win32/PlatformLog.h"
#include "platform/win32/Registry.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

constexpr const wchar_t* kRoot = L"SOFTWARE\\Orvex\\TUL";

struct RegistryTest : ::testing::Test {
    TempDir dir;
    std::vector<std::wstring> logged;

    void SetUp() override {
        setenv("TUL_REGISTRY_ROOT", dir.Path("registry").c_str(), 1);
        platformlog::SetSink([this](BYTE, std::wstring_view m) { logged.emplace_back(m); });
    }
    void TearDown() override {
        platformlog::SetSink(nullptr);
        unsetenv("TUL_REGISTRY_ROOT");
    }

    static HKEY Create(const wchar_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, L"", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                                  &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG Open(const wchar_t* path, DWORD access, HKEY* key) {
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, key);
    }
    static LONG SetString(HKEY key, const wchar_t* name, std::wstring_view value) {
        std::string bytes = text::ToUtf16Le(value) + std::string(2, '\0');
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }
    static LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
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
    EXPECT_EQ(missing, nullptr);
    DWORD disposition = 0;
    HKEY gui = Create(L"SOFTWARE\\Orvex\\TUL\\GUI", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY again = Create(L"software\\orvex\\tul\\gui", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY parent = nullptr;
    EXPECT_EQ(Open(kRoot, KEY_READ, &parent), ERROR_SUCCESS);
    HKEY child = nullptr;
    EXPECT_EQ(RegOpenKeyExW(parent, L"GUI", 0, KEY_READ, &child), ERROR_SUCCESS);
    for (HKEY k : {gui, again, parent, child}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TypedValuesRoundTripThroughTheFile) {
    HKEY key = Create(kRoot);
    ASSERT_EQ(SetString(key, L"Version", L"1.0.0"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, L"MinLocator", 30), ERROR_SUCCESS);
    const std::string odd("\x00=%[]\n\xFF", 7);
    ASSERT_EQ(RegSetValueExW(key, L"odd name = [\u00e9]", 0, REG_BINARY, reinterpret_cast<const BYTE*>(odd.data()), 7),
              ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY reader = nullptr;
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
    EXPECT_EQ(size, 26u);
    EXPECT_EQ(RegQueryValueExW(key, L"Adapter", nullptr, nullptr, four, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, BadHandles) {
    HKEY key = Create(kRoot);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(key, L"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, UnwritableFolderRefusesWritingButNotReading) {
    dir.Write("plainfile", "x");
    setenv("TUL_REGISTRY_ROOT", dir.Path("plainfile/registry").c_str(), 1); // cannot be a folder, even for root
    HKEY key = nullptr;
    EXPECT_EQ(Open(kRoot, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(Open(kRoot, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(logged.empty());
}

TEST_F(RegistryTest, CorruptFileIsEmptyLoggedOnceAndAWriteMakesItValid) {
    HKEY key = Create(L"SOFTWARE\\Orvex\\TUL\\Setting");
    ASSERT_EQ(SetString(key, L"Section", L"en-US"), ERROR_SUCCESS);
    dir.Write("registry/hklm.reg", "TULREG 1\n[SOFTWARE]\nbroken line without type\n");
    EXPECT_EQ(Query(key, L"Section"), "<none>");
    EXPECT_EQ(Query(key, L"Section"), "<none>");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(L"corrupt"), std::wstring::npos);

    ASSERT_EQ(SetDword(key, L"MinLocator", 30), ERROR_SUCCESS);
    HKEY reader = nullptr;
    ASSERT_EQ(Open(L"SOFTWARE\\Orvex\\TUL\\Setting", KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(Query(reader, L"MinLocator"), std::string("\x1e\0\0\0", 4));
    EXPECT_EQ(logged.size(), 1u);
    RegCloseKey(reader);
    RegCloseKey(key);
}

TEST_F(RegistryTest, CorruptFileFormsAllReadAsEmpty) {
    const std::string forms[] = {
        "not a registry\n",
        std::string("TULREG 1\n[K]\nv=1:0g\n"),
        std::string("TULREG 1\nv=1:00\n"),          // a value before any key
        std::string("TULREG 1\n[K]\nv=99999999999:00\n"),
        std::string("TULREG 1\n[K%4]\n"),
        std::string("TULREG 1\n[K]\nv=1:0\n"),       // odd hex length
    };
    for (const std::string& form : forms) {
        dir.Write("registry/hklm.reg", form);
        HKEY key = nullptr;
        EXPECT_EQ(Open(L"K", KEY_READ, &key), ERROR_FILE_NOT_FOUND) << form;
    }
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    HKEY key = Create(kRoot);
    std::vector<std::thread> writers;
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
    const std::string padding(4000, 'p');
    pid_t child = fork();
    ASSERT_GE(child, 0);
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
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Query(key, L"Counter").size(), 4u);
    EXPECT_TRUE(logged.empty());
    RegCloseKey(key);
}

} // namespace
