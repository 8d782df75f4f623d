#pragma once
// Whole-file reads and crash-safe replacement of small store files (INI files, the
// registry file): the new content goes to a temporary file in the same folder, is synced
// and renamed over the old one, so a reader sees the old file or the new one, never a part.
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace atomicfile {

// The file's bytes; nullopt with *error set to the errno when it cannot be read.
std::optional<std::string> ReadAll(const std::string& path, int* error = nullptr);

// Replaces path with bytes. An existing file keeps its mode and owner; a new one gets newMode.
bool Replace(const std::string& path, std::string_view bytes, mode_t newMode = 0644);

// Copies the regular file `from` over `to` the same way: `to` is then the old file or the whole
// copy (mode 0644), never a part of it. A file copied onto itself stays as it is. False, with
// *error set to the errno (EIO for a source that changed size while read), when it fails.
bool Copy(const std::string& from, const std::string& to, int* error = nullptr);

// Serialises read-modify-write cycles on files of one folder, across the threads of this
// process and across processes (an advisory lock on the folder).
class FolderLock {
public:
    explicit FolderLock(const std::string& filePath);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace atomicfile
