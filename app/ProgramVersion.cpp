/*
 * Finds the running program's file through the /proc/self/exe link and reads the version from it.
 */
#include "app/ProgramVersion.h"

#include "core/runtime/SharedUtils.h"
#include "platform/win32/TextCodec.h"

#include <filesystem>

ProgramVersion ProgramVersion::Read() {
    std::error_code ec;
    // With ec, a failed read gives an empty path instead of throwing.
    const std::wstring self = text::FromUtf8(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    ProgramVersion v;
    GetFileVersionWords(2, self, &v.major, &v.minor, &v.build, &v.revision);
    return v;
}
