#pragma once
// Whole-file reads and crash-safe replacement of small store files (INI files, the
// registry file): the new content goes to a temporary file in the same folder, is synced
// and renamed over the old one, so a reader sees the old file or the new one, never a part.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace atomicfile {

// The file's bytes; nullopt with *error set to the errno when it cannot be read.
std::optional<std::string> ReadAll(const std::string& path, int* error = nullptr);
// The rest of an open descriptor's bytes, the same way (the descriptor stays open).
std::optional<std::string> ReadFd(int fd, int* error = nullptr);

// Replaces path with bytes. An existing file keeps its mode and owner; a new one gets newMode.
bool Replace(const std::string& path, std::string_view bytes, mode_t newMode = 0644);

// For writers that fill a temporary file of their own: flushes, syncs and closes the stream
// (closed also on failure); then renames the file into place and syncs the folder.
bool CloseSynced(std::FILE* stream);
bool RenameSynced(const std::string& temp, const std::string& path);

// Moves a store file that could not be read to path + ".bad" (one copy, an older one goes), so
// that the next write does not destroy it; false when it could not be moved.
bool KeepAsBad(const std::string& path);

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
