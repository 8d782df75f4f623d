/*
 * Tests the registry helpers against a registry kept in a temporary folder, which
 * TUL_REGISTRY_ROOT names. The fixture sets that variable before it opens its key and holds the
 * key open for the test; cases write through the helpers, or as raw bytes through SetRaw where a
 * type or size must be odd. Reads fall back to the caller's default, and writes answer 1 or 0.
 */
#include "app/RegistryAccess.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

namespace {

struct RegistryAccessTest : ::testing::Test {
    TempDir dir;
    HKEY key = nullptr;
    void SetUp() override {
        setenv("TUL_REGISTRY_ROOT", dir.Path("registry").c_str(), 1);
        key = RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\TUL\\GUI", true, true);
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override {
        RegCloseKey(key);
        unsetenv("TUL_REGISTRY_ROOT");
    }
    // Stores the bytes exactly as given, with no terminator added, which RegWriteString could not
    // do.
    void SetRaw(const wchar_t* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
};

TEST_F(RegistryAccessTest, OpenOrCreate) {
    // An empty or null path gives back the same handle, not a new one, so it must not be closed a
    // second time.
    EXPECT_EQ(RegOpenOrCreateKey32(key, L"", true, true), key);
    EXPECT_EQ(RegOpenOrCreateKey32(key, nullptr, false, false), key);
    EXPECT_EQ(RegOpenOrCreateKey32(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Other", false, false), nullptr);
    // Only the call with both flags set creates a missing key; with the first alone it stays
    // missing.
    EXPECT_EQ(RegOpenOrCreateKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Other", true, false), nullptr);
    HKEY made = RegOpenOrCreateKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Other", true, true);
    ASSERT_NE(made, nullptr);
    HKEY readOnly = RegOpenOrCreateKey64(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Other", false, false);
    ASSERT_NE(readOnly, nullptr);
    // A handle opened with both flags false refuses the write.
    EXPECT_EQ(RegWriteDword(readOnly, L"x", 1), 0);
    RegCloseKey(made);
    RegCloseKey(readOnly);
}

// The AP Wizard's path as the hand-off reads it: the 64-bit view first, then the 32-bit one.
TEST_F(RegistryAccessTest, TheTwoViewsReadApart) {
    struct Case {
        const wchar_t* in64;
        const wchar_t* in32;
    };
    const Case cases[] = {{nullptr, L"C:/apw32.exe"}, {L"C:/apw64.exe", nullptr}, {L"C:/apw64.exe", L"C:/apw32.exe"}};
    for (const Case& c : cases) {
        // A registry of its own for each case, so a path written for one view cannot carry over to
        // the next case.
        TempDir own;
        setenv("TUL_REGISTRY_ROOT", own.Path("registry").c_str(), 1);
        auto put = [](HKEY (*open)(HKEY, const wchar_t*, bool, bool), const wchar_t* path) {
            // Null means that this view gets no key at all, rather than an empty value.
            if (!path) return;
            HKEY k = open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", true, true);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(RegWriteString(k, L"ExecPath", path), 1);
            RegCloseKey(k);
        };
        put(RegOpenOrCreateKey64, c.in64);
        put(RegOpenOrCreateKey32, c.in32);
        auto read = [](HKEY (*open)(HKEY, const wchar_t*, bool, bool)) {
            HKEY k = open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", false, false);
            // A missing key leaves k null, which reads as the default, so a missing key and a
            // missing value look alike here.
            std::wstring path = RegReadString(k, L"ExecPath", L"");
            if (k) RegCloseKey(k);
            return path;
        };
        // In the first case only the 32-bit view has a path, so the 64-bit read must give "" and
        // not C:/apw32.exe.
        EXPECT_EQ(read(RegOpenOrCreateKey64), c.in64 ? c.in64 : L"");
        EXPECT_EQ(read(RegOpenOrCreateKey32), c.in32 ? c.in32 : L"");
    }
}

TEST_F(RegistryAccessTest, StringsAndNumbers) {
    EXPECT_EQ(RegWriteString(key, L"Etag", L"\"abc\""), 1);
    EXPECT_EQ(RegReadString(key, L"Etag", L"d"), L"\"abc\"");
    EXPECT_EQ(RegWriteString(key, L"Empty", L""), 1);
    DWORD size = 0, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"Empty", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Two bytes are the UTF-16 terminator alone. That is what makes a stored empty text read as ""
    // and not as the default "d".
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegReadString(key, L"Empty", L"d"), L"");
    EXPECT_EQ(RegWriteString(key, L"Null", nullptr), 1);
    EXPECT_EQ(RegReadString(key, L"Null", L"d"), L"");
    const std::wstring longText(1500, L'x'); // longer than the first read takes
    EXPECT_EQ(RegWriteString(key, L"Long", longText.c_str()), 1);
    EXPECT_EQ(RegReadString(key, L"Long", L"d"), longText);
    EXPECT_EQ(RegWriteDword(key, L"Started", 1), 1);
    EXPECT_EQ(RegReadDword(key, L"Started", 7), 1u);
    // A null handle is allowed: reads give the default and writes report 0.
    EXPECT_EQ(RegReadDword(nullptr, L"Started", 7), 7u);
    EXPECT_EQ(RegReadString(nullptr, L"Etag", L"d"), L"d");
    EXPECT_EQ(RegWriteString(nullptr, L"Etag", L"x"), 0);
    EXPECT_EQ(RegWriteDword(nullptr, L"Started", 1), 0);
}

TEST_F(RegistryAccessTest, TypesAndSizes) {
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    SetRaw(L"Dword", REG_DWORD, std::string("\x05\0\0\0", 4));
    SetRaw(L"Sz4", REG_SZ, std::string("AB\x01\x02", 4));
    // Four bytes of text and two of terminator make 6, more than a DWORD holds, so the number read
    // gives its default 99.
    SetRaw(L"Sz6", REG_SZ, text::ToUtf16Le(L"ab") + std::string(2, '\0'));
    SetRaw(L"Short", REG_BINARY, "\x07");
    SetRaw(L"NoNul", REG_SZ, text::ToUtf16Le(L"abc"));
    // The text ends at the first NUL: "ab", with "cd" dropped.
    SetRaw(L"Inner", REG_SZ, text::ToUtf16Le(std::wstring(L"ab\0cd", 5)));
    SetRaw(L"Zero", REG_SZ, "");
    struct TextCase {
        const wchar_t* name;
        std::wstring expected;
    };
    // Zero has no bytes, not even a terminator, and so reads as the default, unlike a stored empty
    // text.
    const TextCase texts[] = {
        {L"Dword", L"default"}, {L"NoNul", L"abc"}, {L"Inner", L"ab"}, {L"Zero", L"default"}, {L"Missing", L"default"},
    };
    for (const auto& c : texts) EXPECT_EQ(RegReadString(key, c.name, L"default"), c.expected) << c.name;
    struct NumberCase {
        const wchar_t* name;
        DWORD expected;
    };
    // Numbers go by size, not by type. Sz4 holds 41 42 01 02, low byte first, which makes
    // 0x02014241; Short has one byte and the missing ones count as zero.
    const NumberCase numbers[] = {
        {L"Dword", 5}, {L"Sz4", 0x02014241}, {L"Sz6", 99}, {L"Short", 7}, {L"Missing", 99},
    };
    for (const auto& c : numbers) EXPECT_EQ(RegReadDword(key, c.name, 99), c.expected) << c.name;
}

} // namespace
