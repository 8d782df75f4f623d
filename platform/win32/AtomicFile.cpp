/*
 * Does the file work with plain POSIX calls, where the order of steps carries the guarantee:
 * write, fsync, close, rename, then fsync of the folder. Replace and Copy run that whole sequence
 * and delete their temporary file on failure, while CloseSynced and RenameSynced are its two
 * halves for callers with their own stream. None of these functions takes FolderLock, so a caller
 * that reads, changes and replaces a file must hold one around all three steps.
 */
#include "platform/win32/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicfile {
namespace {

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as app.ini has no parent path, and opening an empty path would fail, so the
    // current folder stands in.
    return folder.empty() ? "." : folder;
}

// One write may take fewer bytes than asked, so the view shrinks until it is empty: 10000 bytes
// with 4096 taken leave 5904. A result of 0 counts as failure, which keeps the loop from spinning.
bool WriteFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure here is not reported; callers have already renamed the file by this point.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Reads the whole of in into out; the count of bytes copied, or -1 with errno set.
off_t CopyAll(int in, int out) {
    char chunk[65536];
    off_t total = 0;
    for (;;) {
        ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) return total;
        if (!WriteFully(out, std::string_view(chunk, static_cast<size_t>(n)))) return -1;
        total += n;
    }
}

bool Fail(int* error, int code) {
    if (error) *error = code;
    return false;
}

// One mutex serves every folder, so threads locking different folders also wait for each other.
std::recursive_mutex& ProcessLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

std::optional<std::string> ReadAll(const std::string& path, int* error) {
    // Non-blocking: a FIFO in the file's place must not hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::optional<std::string> bytes = ReadFd(fd, error);
    ::close(fd);
    return bytes;
}

std::optional<std::string> ReadFd(int fd, int* error) {
    std::string bytes;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = errno;
            return std::nullopt;
        }
        if (n == 0) return bytes;
        bytes.append(chunk, static_cast<size_t>(n));
    }
}

bool Replace(const std::string& path, std::string_view bytes, mode_t newMode) {
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    // The temporary name extends the full path because rename works only within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = WriteFully(fd, bytes);
    if (existed) {
        // mkstemp creates the file with mode 0600, so the mode has to be set explicitly; the mask
        // drops the file type bits from st_mode.
        ok = ok && ::fchmod(fd, old.st_mode & 07777) == 0;
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may hand a file to another owner; the content matters more.
        }
    } else {
        ok = ok && ::fchmod(fd, newMode) == 0;
    }
    // Without this sync, a crash after the rename could leave the new name on content that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when ok is already false.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

bool CloseSynced(std::FILE* stream) {
    if (!stream) return false;
    // fflush must come first: fsync covers only what has left the stream's own buffer.
    bool ok = std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
    return std::fclose(stream) == 0 && ok;
}

bool RenameSynced(const std::string& temp, const std::string& path) {
    if (::rename(temp.c_str(), path.c_str()) != 0) return false;
    SyncFolder(FolderOf(path));
    return true;
}

bool KeepAsBad(const std::string& path) {
    const std::string bad = path + ".bad";
    std::error_code ec;
    // An error in ec is ignored, since the rename below decides the result.
    std::filesystem::remove_all(bad, ec); // the one older copy
    return RenameSynced(path, bad);
}

bool Copy(const std::string& from, const std::string& to, int* error) {
    std::error_code ec;
    if (std::filesystem::equivalent(from, to, ec)) return true;
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(error, errno);
    struct stat source {};
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        // source starts zeroed, so a mode of 0 means fstat itself failed. The code is taken before
        // close can change errno.
        const int code = source.st_mode == 0 ? errno : S_ISDIR(source.st_mode) ? EISDIR : EINVAL;
        ::close(in);
        return Fail(error, code);
    }
    std::string temp = to + ".XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return Fail(error, code);
    }
    // A write that returns 0 sets no errno; clearing it first lets the next step report EIO
    // instead of a stale code.
    errno = 0;
    const off_t copied = CopyAll(in, out);
    int code = copied < 0 ? (errno ? errno : EIO) : copied != source.st_size ? EIO : 0;
    ::close(in);
    if (!code && (::fchmod(out, 0644) != 0 || ::fsync(out) != 0)) code = errno;
    if (::close(out) != 0 && !code) code = errno;
    if (!code && !RenameSynced(temp, to)) code = errno;
    if (code) {
        ::unlink(temp.c_str());
        return Fail(error, code);
    }
    return true;
}

FolderLock::FolderLock(const std::string& filePath) {
    ProcessLock().lock();
    // If the folder cannot be opened, m_fd stays -1 and only the threads of this process are kept
    // apart.
    m_fd = ::open(FolderOf(filePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

FolderLock::~FolderLock() {
    // Closing the descriptor releases the flock, before the next thread is let in.
    if (m_fd >= 0) ::close(m_fd);
    ProcessLock().unlock();
}

} // namespace atomicfile
