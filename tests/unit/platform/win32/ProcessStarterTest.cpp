// The process starter and the page opener, through a stand-in program that records what it was
// started with: arguments exactly as given with no shell, its folder and environment, a session
// of its own, no descriptor above 2, the desktop user for pages opened as root, and the failures
// that start nothing and log one line.
#include "platform/win32/PageOpener.h"
#include "platform/win32/PlatformLog.h"
#include "platform/win32/ProcessStarter.h"
#include "platform/win32/TextCodec.h"
#include "tests/unit/platform/win32/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Record {
    std::vector<std::string> args, env, groups;
    std::vector<int> fds;
    std::string cwd, sessionLeader, uid, gid, capeff;
};

std::optional<Record> ReadRecord(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Record r;
    for (std::string line; std::getline(in, line);) {
        // Splits at the first equals sign, so "env=A=1" gives the key env and the value A=1. One
        // line holds one value, so an argument with a line break could not be read back.
        size_t eq = line.find('=');
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "arg") r.args.push_back(value);
        else if (key == "env") r.env.push_back(value);
        else if (key == "group") r.groups.push_back(value);
        else if (key == "fd") r.fds.push_back(std::stoi(value));
        else if (key == "cwd") r.cwd = value;
        else if (key == "session-leader") r.sessionLeader = value;
        else if (key == "uid") r.uid = value;
        else if (key == "gid") r.gid = value;
        else if (key == "capeff") r.capeff = value;
    }
    return r;
}

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the time of the test.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // Copied, because the text getenv points to may change once the variable is set again.
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // An unset variable and an empty one are told apart: the first is removed again, the second
    // set back to empty.
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }
    // A copy would restore the old value a second time, perhaps over a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The stand-in copied into a folder that any user may use, and the platform log captured.
class StarterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        fs::permissions(m_dir.Path(), fs::perms::all);
        fs::copy_file(STAND_IN, Program());
        fs::permissions(Program(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        // The sink takes the lock so that a line may be logged from another thread while the test
        // reads the log.
        platformlog::SetSink([this](BYTE, std::wstring_view line) {
            std::lock_guard lock(m_logLock);
            m_log.push_back(text::ToUtf8(line));
        });
    }
    // The sink holds a pointer to this fixture, so it has to go before the fixture does.
    void TearDown() override { platformlog::SetSink(nullptr); }

    std::string Program() const { return m_dir.Path("stand-in"); }
    std::optional<Record> RecordOf() const { return ReadRecord(Program() + ".record"); }
    // Hands out a copy made under the lock, so a caller can look through it while further lines
    // arrive.
    std::vector<std::string> Log() {
        std::lock_guard lock(m_logLock);
        return m_log;
    }
    // The child ran to its end (the stand-in exits with 7) and was reaped.
    static void ExpectEnded(process::Child& child) {
        // A failed ASSERT leaves only this helper and not the test, so the callers check the
        // record for themselves.
        ASSERT_TRUE(child) << child.error;
        // A bounded wait: a child that hangs fails the test instead of blocking it.
        ASSERT_EQ(child.exitStatus.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const int status = child.exitStatus.get();
        // This is the raw wait status; the exit code in it means something only if the process
        // ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
    // Sets only the program and its arguments; a test adds a folder or environment where it needs
    // one.
    process::Spec StandIn(std::vector<std::string> args = {}) const {
        process::Spec spec;
        spec.program = Program();
        spec.args = std::move(args);
        return spec;
    }

    TempDir m_dir;
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

TEST_F(StarterTest, ArgumentsArriveExactlyAsGivenWithNoShell) {
    const std::vector<std::vector<std::string>> cases = {
        {"two words", "  padded  "},
        {"\"double\"", "'single'", "back\\slash"},
        {"a;b", "$(touch pwned)", "`touch pwned`", "x && touch pwned", "| tee pwned"},
        {"-aplist", "/tmp/folder with spaces/tul-exports_20240131-235959.xml"},
        {"--", "-", "*", "$HOME", "~", ""},
        {},
    };
    for (const auto& args : cases) {
        // Without this, a child that wrote nothing would be judged by the record of the case
        // before.
        fs::remove(Program() + ".record");
        process::Spec spec = StandIn(args);
        // Had a shell run "touch pwned", the file would appear in the child's folder, which is
        // where the check below looks.
        spec.folder = m_dir.Path();
        process::Child child = process::Start(spec);
        ExpectEnded(child);
        auto record = RecordOf();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->args, args);
        EXPECT_FALSE(fs::exists(m_dir.Path("pwned")));
    }
    // Successful starts leave no line in the log.
    EXPECT_TRUE(Log().empty());
}

TEST_F(StarterTest, TheChildGetsItsFolderAndSessionAndNoDescriptorOfOurs) {
    // Descriptors opened without close-on-exec, as a library might leave them.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int file = open("/dev/null", O_RDONLY);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    // Far above the others, with unused numbers between, so closing that stops at the first gap
    // would miss it.
    const int high = dup2(file, 200);
    ASSERT_TRUE(file >= 0 && sock >= 0 && high == 200);

    process::Spec spec = StandIn();
    spec.folder = m_dir.Path();
    process::Child child = process::Start(spec);
    ExpectEnded(child);
    // Closed only now, since they must be open while the child is started for the check to mean
    // anything.
    for (int fd : {pipeFds[0], pipeFds[1], file, sock, high}) close(fd);

    auto record = RecordOf();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fds, (std::vector<int>{0, 1, 2}));
    // The child sees its folder with symbolic links resolved, so the expected path is resolved
    // too.
    EXPECT_EQ(record->cwd, fs::canonical(m_dir.Path()).string());
    EXPECT_EQ(record->sessionLeader, "yes");
    EXPECT_GT(child.startTime, 0u);
}

TEST_F(StarterTest, TheEnvironmentIsOursTheGivenOneOrEmpty) {
    // Set before the starts below, so that an inherited environment must contain it and the other
    // two must not.
    ScopedEnv probe("TUL_STARTER_PROBE", "ours");
    struct Case {
        const char* name;
        // No value means that ours is inherited; an empty list means an environment with nothing
        // in it.
        std::optional<std::vector<std::string>> environment;
        std::vector<std::string> expected; // with "ours": only that our probe is among them
    };
    const Case cases[] = {
        {"inherited", std::nullopt, {"TUL_STARTER_PROBE=ours"}},
        {"given", std::vector<std::string>{"A=1", "B=two words"}, {"A=1", "B=two words"}},
        {"empty, as for the installer", std::vector<std::string>{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        process::Spec spec = StandIn();
        spec.environment = c.environment;
        process::Child child = process::Start(spec);
        ExpectEnded(child);
        auto record = RecordOf();
        ASSERT_TRUE(record);
        // A given environment has to match exactly, order included. The inherited one differs from
        // machine to machine, so only the probe is looked for.
        if (c.environment) {
            EXPECT_EQ(record->env, c.expected);
        } else {
            EXPECT_NE(std::find(record->env.begin(), record->env.end(), c.expected[0]), record->env.end());
        }
    }
}

TEST_F(StarterTest, OutputGoesToTheGivenFileAndAChildNobodyWaitsForIsReaped) {
    process::Spec spec;
    // A real program that writes to its standard output. It does not exit with 7, so ExpectEnded
    // does not fit here.
    spec.program = "/bin/echo";
    spec.args = {"written"};
    spec.outputPath = m_dir.Path("out.log");
    process::Child child = process::Start(spec);
    ASSERT_TRUE(child);
    ASSERT_EQ(child.exitStatus.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(m_dir.Read("out.log"), "written\n");
    // The log file is created for its owner alone, 0600.
    EXPECT_EQ(fs::status(m_dir.Path("out.log")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No zombie stays behind.
    process::Stat stat;
    // A process that ended but was not reaped would still have its entry in /proc, and reading it
    // would succeed.
    EXPECT_FALSE(process::ReadStat(child.pid, stat));
}

TEST_F(StarterTest, AFailedStartReturnsItsErrorAndLogsOneLine) {
    m_dir.Write("not-executable", "#!/bin/sh\n");
    struct Case {
        const char* name;
        std::string program;
        std::optional<std::string> folder;
        int error;
    };
    // The last case has a good program and a bad folder: ENOENT then speaks of the folder, though
    // the log line still names the program.
    const Case cases[] = {
        {"missing program", m_dir.Path("no-such-program"), std::nullopt, ENOENT},
        {"not executable", m_dir.Path("not-executable"), std::nullopt, EACCES},
        {"missing folder", Program(), m_dir.Path("no-such-folder"), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Log().size();
        process::Spec spec;
        spec.program = c.program;
        spec.folder = c.folder;
        process::Child child = process::Start(spec);
        EXPECT_FALSE(child);
        EXPECT_EQ(child.error, c.error);
        ASSERT_EQ(Log().size(), before + 1);
        EXPECT_NE(Log().back().find(c.program), std::string::npos) << Log().back();
    }
    EXPECT_FALSE(RecordOf());
}

// The page opener as root: as the SUDO_UID user with a fresh environment, or not at all.
TEST_F(StarterTest, ThePageOpensAsTheSudoUserAndNeverAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // getpwnam returns storage that a later lookup may overwrite, so the fields are copied out
    // now.
    const std::string uid = std::to_string(nobody->pw_uid), home = nobody->pw_dir;
    const std::string ownGid = std::to_string(nobody->pw_gid);
    // These two are what the opened page needs from our environment to reach the desktop; both are
    // expected again in the child's list below.
    ScopedEnv display("DISPLAY", ":7");
    ScopedEnv xauthority("XAUTHORITY", "/run/user/65534/xauth");
    // The blank in it would be refused by OpenPage; StartPageOpener is called directly here, to
    // show that shell characters pass through as one plain argument.
    const std::string address = "https://192.0.2.1/a?b=1&c=$(touch pwned);d";
    struct Case {
        const char* name;
        const char* sudoUid;
        const char* sudoGid;
        std::string gid; // empty: nothing opens
    };
    // SUDO_GID wins over the user's own group when it is set. "65534;id" is refused as a whole and
    // not read as the number it starts with.
    const Case cases[] = {
        {"the sudo user and group", uid.c_str(), "4321", "4321"},
        {"the user's own group without SUDO_GID", uid.c_str(), nullptr, ownGid},
        {"no SUDO_UID", nullptr, nullptr, ""},
        {"SUDO_UID of root", "0", "0", ""},
        {"SUDO_UID naming no user", "3999999", "3999999", ""},
        {"SUDO_UID that is no number", "65534;id", "65534", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Program() + ".record");
        ScopedEnv sudoUid("SUDO_UID", c.sudoUid);
        ScopedEnv sudoGid("SUDO_GID", c.sudoGid);
        const size_t before = Log().size();
        process::Child child = shell::StartPageOpener(Program(), address);
        // A refusal means no child, one log line and no record; the opener is not run as root
        // instead.
        if (c.gid.empty()) {
            EXPECT_FALSE(child);
            EXPECT_EQ(Log().size(), before + 1);
            EXPECT_FALSE(RecordOf());
            continue;
        }
        ExpectEnded(child);
        auto record = RecordOf();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->args, std::vector<std::string>{address});
        // All three ids must be the user's, because a real or saved id left at 0 would let the
        // child become root again.
        EXPECT_EQ(record->uid, uid + "," + uid + "," + uid);
        EXPECT_EQ(record->gid, c.gid + "," + c.gid + "," + c.gid);
        EXPECT_EQ(record->capeff, "0000000000000000");
        // Changing the user and group ids does not drop supplementary groups, so root's group 0
        // has to be removed separately.
        EXPECT_EQ(std::find(record->groups.begin(), record->groups.end(), "0"), record->groups.end());
        // The complete list in its order: nothing else of root's environment, SUDO_UID included,
        // reaches the child.
        EXPECT_EQ(record->env, (std::vector<std::string>{"HOME=" + home, "USER=nobody", "LOGNAME=nobody",
                                                         "PATH=/usr/local/bin:/usr/bin:/bin", "DISPLAY=:7",
                                                         "XAUTHORITY=/run/user/65534/xauth"}));
        EXPECT_EQ(record->fds, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(record->sessionLeader, "yes");
        EXPECT_FALSE(fs::exists(m_dir.Path("pwned")));
        EXPECT_EQ(Log().size(), before);
    }
}

TEST_F(StarterTest, AMissingOpenerProgramStartsNothingForTheSudoUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // The temporary string lives to the end of this statement, which is enough since setenv copies
    // the value.
    ScopedEnv sudoUid("SUDO_UID", std::to_string(getpwnam("nobody")->pw_uid).c_str());
    process::Child child = shell::StartPageOpener(m_dir.Path("no-xdg-open"), "http://192.0.2.1/");
    EXPECT_EQ(child.error, ENOENT);
    // One line, naming the program, as for any failed start.
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find("no-xdg-open"), std::string::npos) << Log()[0];
}

TEST_F(StarterTest, OnlyWebAddressesReachTheOpener) {
    std::vector<std::wstring> opened;
    bool answer = true;
    // Replaces the real opener with a recorder, so no browser is started and the addresses that
    // get through can be listed.
    shell::SetPageOpener([&](std::wstring_view address) {
        opened.emplace_back(address);
        return answer;
    });
    struct Refused {
        std::wstring address;
        std::string logged;  // the line after "page not opened: "
    };
    const Refused refused[] = {
        {L"", "not an http or https address: "},
        {L"file:///etc/passwd", "not an http or https address: file:///etc/passwd"},
        {L"javascript:alert(1)", "not an http or https address: javascript:alert(1)"},
        {L"ftp://192.0.2.1/x", "not an http or https address: ftp://192.0.2.1/x"},
        {L"-http://192.0.2.1/", "not an http or https address: -http://192.0.2.1/"},
        {L"192.0.2.1", "not an http or https address: 192.0.2.1"},
        {L"http://", "no host in the address: http://"},
        {L"http:///etc/passwd", "no host in the address: http:///etc/passwd"},
        {L"https://admin@:8080/", "no host in the address: https://admin@:8080/"},
        {L"http://[]/", "no host in the address: http://[]/"},
        {L"http://?q", "no host in the address: http://?q"},
        {L"http://192.0.2.1/a b", "a blank or control character in the address: http://192.0.2.1/a b"},
        {L"http://192.0.2.1/\r\nInjected: 1", "a blank or control character in the address: http://192.0.2.1/\\x0D\\x0AInjected: 1"},
        {L"http://192.0.2.1/\u0085x\u00A0\u2028\\", "a blank or control character in the address: http://192.0.2.1/\\x85x\\xA0\\u2028\\x5C"},
        {L"http://192.0.2.1/\x7F", "a blank or control character in the address: http://192.0.2.1/\\x7F"},
    };
    for (const Refused& r : refused) {
        const size_t before = Log().size();
        EXPECT_FALSE(shell::OpenPage(r.address)) << text::ToUtf8(r.address);
        ASSERT_EQ(Log().size(), before + 1);
        EXPECT_EQ(Log().back(), "page not opened: " + r.logged);
    }
    // The refusals happen before the opener is asked.
    EXPECT_TRUE(opened.empty());

    // An upper-case scheme, a user name, an IPv6 host in brackets, a port and a missing path are
    // all accepted, and the address is passed on unchanged.
    const std::wstring accepted[] = {L"http://192.0.2.1/", L"HTTPS://192.0.2.1/release%20note.pdf?v=1.0.0",
                                     L"https://admin@[2001:db8::1]:8443/cgi?x=1#top", L"http://device.example:8080"};
    for (const std::wstring& a : accepted) EXPECT_TRUE(shell::OpenPage(a)) << text::ToUtf8(a);
    // OpenPage returns the opener's own answer, so a good address still gives false here, though
    // it was handed over as the fifth entry.
    answer = false;
    EXPECT_FALSE(shell::OpenPage(L"https://192.0.2.2/"));
    EXPECT_EQ(opened, (std::vector<std::wstring>{accepted[0], accepted[1], accepted[2], accepted[3], L"https://192.0.2.2/"}));
    // The recorder refers to local variables of this test, so it must not stay installed after
    // them.
    shell::SetPageOpener(nullptr);
}

} // namespace
