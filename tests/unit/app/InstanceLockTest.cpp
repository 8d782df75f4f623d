/*
 * Exercises the lock that lets one instance run per folder while later starts ask it to raise
 * itself. Acquire decides between Holder, Other and Failed; a holder then calls Serve to listen on
 * a socket in the folder, and the others reach it with SendRaise. The tests use several lock
 * objects in one process, racing threads and a forked child, and count raises in an atomic because
 * the callback may run on another thread. StopServing and Release are separate steps, in that
 * order.
 */
#include "app/InstanceLock.h"
#include "platform/win32/TickClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart.
        base = fs::temp_directory_path() / ("tul-lock-test-" + std::to_string(::getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
        // Only the parent is created here; the "run" folder itself is left for Acquire to make.
        folder = (base / "run").string();
    }
    void TearDown() override {
        // A test may leave a tick source that refers to its own locals, so it is dropped before
        // the next test.
        tick::ResetSource();
        fs::remove_all(base);
    }

    // Waits (bounded, against a hang) until pred holds.
    template <class Pred> static bool Eventually(Pred pred) {
        // Sleeps at least 1 ms up to 5000 times, so a condition that never holds fails after some
        // five seconds. The final call decides the result, so pred must bear being run again.
        for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pred();
    }

    // Connects to the holder's socket and sends the bytes.
    bool SendRaw(const InstanceLock& lock, const std::string& bytes) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", lock.SocketPath().c_str());
        // True when the holder's socket took the connection and every byte; it says nothing of how
        // the holder judged them. MSG_NOSIGNAL turns a closed peer into a failed send instead of a
        // SIGPIPE that would end the test program.
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
        ::close(fd);
        return ok;
    }

    fs::path base;
    std::string folder;
};

TEST_F(InstanceLockTest, OneHolderTheOthersRaiseIt) {
    InstanceLock first(folder);
    ASSERT_EQ(first.Acquire(), InstanceLock::Result::Holder) << first.Error();
    std::atomic<int> raised{0};
    ASSERT_TRUE(first.Serve([&] { ++raised; })) << first.Error();
    // The folder must be 0700 and the socket 0600: nobody but the owner may enter or connect.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(first.SocketPath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    InstanceLock second(folder);
    EXPECT_EQ(second.Acquire(), InstanceLock::Result::Other);
    EXPECT_TRUE(second.SendRaise());
    // SendRaise can return before the callback has run, hence the wait. The second request must
    // bring the count to 2, so one losing start can ask repeatedly.
    EXPECT_TRUE(Eventually([&] { return raised == 1; }));
    EXPECT_TRUE(second.SendRaise());
    EXPECT_TRUE(Eventually([&] { return raised == 2; }));
    second.Release();
    EXPECT_TRUE(fs::exists(first.SocketPath())) << "only the holder removes the socket";

    // Ends the listening and removes the socket but keeps the lock, so a start in this gap gets
    // Other rather than becoming a second holder beside one still shutting down.
    first.StopServing();
    EXPECT_FALSE(fs::exists(first.SocketPath()));
    InstanceLock closing(folder);
    EXPECT_EQ(closing.Acquire(), InstanceLock::Result::Other) << "a closing holder keeps the lock";
    first.Release();
    InstanceLock third(folder);
    EXPECT_EQ(third.Acquire(), InstanceLock::Result::Holder) << "the lock is free once released";
}

TEST_F(InstanceLockTest, AnythingButTheRequestIsIgnored) {
    InstanceLock holder(folder);
    ASSERT_EQ(holder.Acquire(), InstanceLock::Result::Holder);
    std::atomic<int> raised{0};
    ASSERT_TRUE(holder.Serve([&] { ++raised; }));
    // Near misses of the one valid message, "raise\n": nothing at all, no line end, the request
    // twice, wrong case, another word, one byte too many. The doubled request must count as none,
    // not as one or two.
    for (const char* bytes : {"", "raise", "raise\nraise\n", "RAISE\n", "quit\n", "raise\n\n"})
        SendRaw(holder, bytes);
    // Sent last, so the wait for it also gives the earlier connections time to be handled. A count
    // above 1 means that one of them was taken for a request.
    SendRaw(holder, "raise\n");
    EXPECT_TRUE(Eventually([&] { return raised > 0; }));
    EXPECT_EQ(raised, 1);
}

TEST_F(InstanceLockTest, StartsAtOnceGiveOneHolder) {
    constexpr int kStarts = 8;
    std::vector<std::unique_ptr<InstanceLock>> locks;
    for (int i = 0; i < kStarts; ++i) locks.push_back(std::make_unique<InstanceLock>(folder));
    // The threads spin on this gate so that their Acquire calls overlap instead of following
    // thread creation.
    std::atomic<bool> go{false};
    std::atomic<int> holders{0}, others{0};
    std::vector<std::thread> threads;
    for (auto& lock : locks)
        threads.emplace_back([&, l = lock.get()] {
            while (!go) std::this_thread::yield();
            InstanceLock::Result r = l->Acquire();
            (r == InstanceLock::Result::Holder ? holders : others)++;
        });
    go = true;
    // The lock objects live on in the vector past the joins. A winner released early would let a
    // second thread become holder too.
    for (auto& t : threads) t.join();
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(others, kStarts - 1);
}

// A holder killed without a word leaves its socket; the kernel has dropped its lock.
TEST_F(InstanceLockTest, KilledHolderLeavesAStaleSocketTheNextStartReplaces) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(folder);
        const bool ok = lock.Acquire() == InstanceLock::Result::Holder && lock.Serve([] {});
        (void)!::write(ready[1], ok ? "1" : "0", 1);
        // The child stays here until it is killed, so the lock's destructor never runs and the
        // test runner's code is never entered twice.
        for (;;) ::pause();
    }
    char answer = 0;
    // Blocks until the child reports, so the parent does not try the lock before the child holds
    // and serves it.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(answer, '1');
    InstanceLock waiting(folder);
    EXPECT_EQ(waiting.Acquire(), InstanceLock::Result::Other);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    InstanceLock next(folder);
    // Without the leftover socket the rest would prove nothing about replacing one.
    ASSERT_TRUE(fs::exists(next.SocketPath()));
    ASSERT_EQ(next.Acquire(), InstanceLock::Result::Holder);
    std::atomic<int> raised{0};
    ASSERT_TRUE(next.Serve([&] { ++raised; })) << next.Error();
    // This object lost to the killed holder, yet its request reaches the new one: it is bound to
    // the folder, not to a process.
    EXPECT_TRUE(waiting.SendRaise());
    EXPECT_TRUE(Eventually([&] { return raised == 1; }));
}

TEST_F(InstanceLockTest, NoHolderListening) {
    // A lock held by a start that never serves: the later start gives up on the tick clock.
    InstanceLock silent(folder);
    ASSERT_EQ(silent.Acquire(), InstanceLock::Result::Holder);
    std::atomic<std::uint64_t> now{0};
    // Each reading moves the clock on by 100, so the time limit in SendRaise runs out after a
    // number of readings and without a real wait.
    tick::SetSource([&] { return now += 100; });
    InstanceLock later(folder);
    EXPECT_EQ(later.Acquire(), InstanceLock::Result::Other);
    EXPECT_FALSE(later.SendRaise());
}

TEST_F(InstanceLockTest, RefusesAFolderThatIsNotPrivate) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"group and others may enter", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0755); }},
        {"a symbolic link to a private folder",
         [this](const fs::path& p) {
             // The target is private with mode 0700, so only the link itself can be the cause of
             // the refusal.
             fs::create_directory(base / "elsewhere");
             ::chmod((base / "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(base / "elsewhere", p);
         }},
        {"a file", [](const fs::path& p) { std::FILE* f = std::fopen(p.c_str(), "w"); std::fclose(f); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new path for each case (case0, case1, case2), so make starts from nothing.
        const fs::path p = base / ("case" + std::to_string(n++));
        c.make(p);
        InstanceLock lock(p.string());
        EXPECT_EQ(lock.Acquire(), InstanceLock::Result::Failed) << c.what;
        EXPECT_FALSE(lock.Error().empty()) << c.what;
    }
}

TEST(InstanceLockFolder, RuntimeFolderElseOursInTheTemporaryFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the setenv calls below may invalidate the pointer from getenv.
    const std::string keep = saved ? saved : "";
    const fs::path runtime = fs::temp_directory_path() / ("tul-runtime-" + std::to_string(::getpid()));
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(InstanceLock::DefaultFolder(), runtime.string());
    ::chmod(runtime.c_str(), 0755);
    // The fallback carries the effective user id, which keeps users apart in the shared temporary
    // folder. It must serve for a runtime folder that is open to others, relative or unset.
    const std::string ours = fs::temp_directory_path().string() + "/tul-" + std::to_string(::geteuid());
    EXPECT_EQ(InstanceLock::DefaultFolder(), ours) << "a folder others can enter is not used";
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(InstanceLock::DefaultFolder(), ours);
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::DefaultFolder(), ours);
    // If the variable was unset at the start, the unsetenv above has already restored that.
    if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    fs::remove_all(runtime);
}

} // namespace
