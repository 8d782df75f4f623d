#pragma once
// What an AP Wizard hand-off test runs in: a folder of its own with a temporary folder whose name
// has a space ($TMPDIR), a stand-in tool in a folder of its own, a registry stand-in and the log.
// The tool records its working folder, the count of its arguments and each argument, one a line,
// in record.txt beside itself (written whole, then renamed into place).
#include "app/RegistryAccess.h"
#include "core/base/TulLog.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace listtest {

class ApwSurroundings {
public:
    ApwSurroundings() {
        namespace fs = std::filesystem;
        fs::create_directory(dir.Path("temp dir"));
        fs::create_directory(dir.Path("tool dir"));
        dir.Write("tool dir/apw", "#!/bin/sh\n"
                                  "out=\"$(dirname \"$0\")/record\"\n"
                                  "{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                                  "mv \"$out.tmp\" \"$out.txt\"\n");
        fs::permissions(dir.Path("tool dir/apw"), fs::perms::owner_all);
        tool = text::FromUtf8(dir.Path("tool dir/apw"));
        ::setenv("TUL_REGISTRY_ROOT", dir.Path("registry").c_str(), 1);
        ::setenv("TMPDIR", TempFolder().c_str(), 1);
        SetTulLogger(&logger);
    }
    ~ApwSurroundings() {
        SetTulLogger(nullptr);
        ::unsetenv("TMPDIR");
        ::unsetenv("TUL_REGISTRY_ROOT");
    }
    ApwSurroundings(const ApwSurroundings&) = delete;
    ApwSurroundings& operator=(const ApwSurroundings&) = delete;

    std::string TempFolder() const { return dir.Path("temp dir"); }
    std::string ToolFolder() const { return dir.Path("tool dir"); }
    std::string RecordPath() const { return dir.Path("tool dir/record.txt"); }
    std::string Log() const { return text::ToUtf8(text::FromUtf16Le(dir.Read("tul.log"))); }

    // Records the path as "ExecPath" of the tool's key in a registry view.
    static void Register(HKEY (*open)(HKEY, const wchar_t*, bool, bool), const std::wstring& path) {
        HKEY key = open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrVEX\\APW", true, true);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(RegWriteString(key, L"ExecPath", path.c_str()), 1);
        RegCloseKey(key);
    }

    TempDir dir;
    std::wstring tool;
    ovLogger logger{1, text::FromUtf8(dir.Path("tul.log")), 0, 0xA00000};
};

} // namespace listtest
