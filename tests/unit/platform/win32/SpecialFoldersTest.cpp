/*
 * Checks that the folder functions follow the environment and fall back when a variable is missing
 * or unusable. EnvVar sets each variable for a scope and puts the old state back.
 */
#include "platform/win32/SpecialFolders.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Sets an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    // Empty when the variable was not set, which differs from being set to "".
    std::optional<std::string> m_old;
};

// Widens byte by byte, which is right for ASCII paths only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(SpecialFoldersTest, AppDataFollowsXdgAndIsMade) {
    TempDir dir;
    {
        // The trailing slash must be gone from the result.
        EnvVar xdg("XDG_DATA_HOME", dir.Path("xdg/").c_str());
        EXPECT_EQ(GetAppDataFolder(), W(dir.Path("xdg")));
        EXPECT_TRUE(std::filesystem::is_directory(dir.Path("xdg")));
    }
    EnvVar home("HOME", dir.Path("home").c_str());
    // Unset, relative and empty values all lead to .local/share under HOME.
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/path", ""}) {
        EnvVar var("XDG_DATA_HOME", xdg);
        EXPECT_EQ(GetAppDataFolder(), W(dir.Path("home/.local/share")));
    }
    EXPECT_EQ(GetProfileFolder(), W(dir.Path("home")));
}

TEST(SpecialFoldersTest, TempAndProgramFolders) {
    {
        EnvVar tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(GetTempFolder(), L"/var/tmp");
    }
    {
        EnvVar tmp("TMPDIR", nullptr);
        EXPECT_EQ(GetTempFolder(), L"/tmp");
    }
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetProgramFolder(), W(exe.parent_path().string()));
}

} // namespace
