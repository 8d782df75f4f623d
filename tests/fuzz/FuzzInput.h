#pragma once
// What every fuzzer of a file reader needs: its input as bytes, and a folder of its process
// for the files it writes, removed when the process ends.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzinput {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// In memory where it can be: the store writers sync every file they write.
inline const std::string& WorkFolder() {
    static const std::string folder = [] {
        char shm[] = "/dev/shm/tul-fuzz-XXXXXX";
        char tmp[] = "/tmp/tul-fuzz-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made) made = ::mkdtemp(tmp);
        return std::string(made ? made : "/nonexistent");
    }();
    // Registered after the folder's name exists, so it runs before that name is destroyed.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(WorkFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

} // namespace fuzzinput
