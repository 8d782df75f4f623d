/*
 * Decides by an flock which of a user's starts is the running one, and lets a later start ask the
 * holder to raise its window. Acquire comes first: a Holder goes on to Serve, which refuses to run
 * without the lock, while a start told Other can use SendRaise. Serve gives the listening socket
 * to a thread that polls it beside an eventfd; StopServing signals that eventfd and joins the
 * thread before closing either descriptor. No mutex guards the fields, so they are set before the
 * thread starts and cleared after it ends.
 */
#include "app/InstanceLock.h"

#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"
#include "platform/win32/TickClock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr size_t kRequestSize = sizeof kRaiseRequest - 1;
// How long a later start looks for the socket of a holder that is still starting up.
constexpr DWORD kConnectWaitMs = 3000;
constexpr DWORD kConnectRetryMs = 20;
// A client that connects and sends nothing is dropped after this long.
constexpr int kReadTimeoutMs = 1000;

// lstat does not follow a link, so a link to a folder is refused. The mask rejects any right for
// group or others: 0700 passes, 0750 leaves 050 and fails.
bool IsPrivateFolder(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its final NUL: with the 108 bytes of Linux, 107 characters is the
    // longest that fits.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads errno, so call it before a close or unlink can change it.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

InstanceLock::InstanceLock(std::string folder) : m_folder(folder.empty() ? DefaultFolder() : std::move(folder)) {}

std::string InstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    return text::ToUtf8(GetTempFolder()) + "/tul-" + std::to_string(::geteuid());
}

bool InstanceLock::MakeFolder() {
    // An existing folder is no error here; the check below decides whether it may be used.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        m_error = ErrnoText("cannot make", m_folder);
        return false;
    }
    if (!IsPrivateFolder(m_folder)) {
        m_error = m_folder + " is not a folder of this user with mode 0700";
        return false;
    }
    return true;
}

InstanceLock::Result InstanceLock::Acquire() {
    // An flock belongs to the open file, so opening and locking again in this process would be
    // refused as if another held it.
    if (m_lockFd >= 0) return Result::Holder;
    if (!MakeFolder()) return Result::Failed;
    const std::string path = LockPath();
    // O_CLOEXEC keeps the descriptor out of started programs, where a copy would hold the lock
    // after this process closed its own.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = ErrnoText("cannot open", path);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held) m_error = ErrnoText("cannot lock", path);
        ::close(fd);
        return held ? Result::Other : Result::Failed;
    }
    m_lockFd = fd;
    return Result::Holder;
}

bool InstanceLock::SendRaise() const {
    sockaddr_un addr;
    if (!MakeAddress(SocketPath(), addr)) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            // True means the kernel took all six bytes, not that the window was raised.
            // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
            const bool sent = ::send(fd, kRaiseRequest, kRequestSize, MSG_NOSIGNAL) == ssize_t(kRequestSize);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (GetTickCount() - start >= kConnectWaitMs) return false;
        Sleep(kConnectRetryMs);
    }
}

bool InstanceLock::Serve(std::function<void()> onRaise) {
    if (m_lockFd < 0 || m_thread) return false;
    const std::string path = SocketPath();
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) {
        m_error = "socket path too long: " + path;
        return false;
    }
    // Only the lock's holder gets here: a socket left by a holder that died is stale.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mode is set before listen, and until listen no client can connect.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        m_error = ErrnoText("cannot serve", path);
        if (fd >= 0) ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    m_listenFd = fd;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_onRaise = std::move(onRaise);
    if (m_wakeFd >= 0) m_thread = Win32Thread::Start([this] { return ServeLoop(), 0u; });
    if (!m_thread) {
        m_error = "cannot start the socket thread";
        Release();
        return false;
    }
    return true;
}

void InstanceLock::ServeLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake-up is looked at first, so a stop wins over a waiting client.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

void InstanceLock::Answer(int client) {
    // The spare byte exposes a longer message: "raise" and a line feed give 6 bytes and pass, one
    // more gives 7 and is ignored.
    char buffer[kRequestSize + 1];
    size_t got = 0;
    while (got < sizeof buffer) {
        pollfd fd{client, POLLIN, 0};
        if (::poll(&fd, 1, kReadTimeoutMs) <= 0) return;
        const ssize_t n = ::recv(client, buffer + got, sizeof buffer - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // Reached once the client closes or the buffer is full. The callback runs on the serving
    // thread and must not call StopServing, which joins that thread.
    if (got == kRequestSize && std::memcmp(buffer, kRaiseRequest, kRequestSize) == 0 && m_onRaise) m_onRaise();
}

void InstanceLock::StopServing() {
    if (m_thread) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        m_thread->Join(INFINITE);
        m_thread.reset();
    }
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_wakeFd = -1;
    // The socket file is removed only by the object that bound it, so a start that did not get the
    // lock leaves the holder's socket alone.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(SocketPath().c_str());
    }
    m_listenFd = -1;
    m_onRaise = nullptr;
}

void InstanceLock::Release() {
    // The socket goes while the lock is still held; afterwards the unlink could remove the socket
    // of the next holder.
    StopServing();
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}
