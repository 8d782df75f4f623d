// The program run as an administrator runs it: without a display it says so and ends; a site
// file it must refuse ends it before any adapter is opened; without a group address its scan
// sends no frame and logs why. The frame rows need root (a network namespace of the test's own
// with a veth pair).
#include "app/CTULExecCore.h"
#include "platform/win32/TextCodec.h"
#include "tests/fixtures/netns/PrivateNetns.h"
#include "tests/fixtures/site/SiteFile.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr char kAdapter[] = "tulq0";
constexpr char kPeer[] = "tulq1";
constexpr char kValues[] = "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                           "TokenConstant=Pr0g5\nFactoryPassword=8047\n";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int exitCode = -1;
    std::string out, err, log;
    int odpFrames = 0; // seen on the adapter while the program ran
};

class ProgramE2e : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_netns = testnet::EnterPrivateNetns(); }

    void SetUp() override {
        char tmpl[] = "/tmp/tul-program-XXXXXX";
        m_dir = mkdtemp(tmpl);
        for (const char* sub : {"xdg", "registry", "scm", "program"}) fs::create_directories(m_dir / sub);
        // The program's folder: the TFTP service wrapper beside it, serving the adapter's address.
        fs::copy_file(TFTPD32_SVC, m_dir / "program" / "tftpd32_svc");
        fs::copy_file(TFTPD32_MAP, m_dir / "program" / "tftpd32_svc.map");
        std::ofstream(m_dir / "program" / "tftpd32.ini") << "[TFTPD32]\nBaseDirectory=\nLocalIP=192.0.2.1\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The first start's initial setup as done: the settings say so.
    void SetStarted() {
        setenv("TUL_REGISTRY_ROOT", (m_dir / "registry").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
        CTULExecCore settings;
        settings.LoadSettings();
        settings.SetStarted(1);
    }

    // Runs the program with the site file and the arguments, offscreen unless told otherwise;
    // counts the ODP frames on the adapter when one is given. Once endWhen holds (the program
    // runs its window until it is closed) it gets SIGTERM, as a terminal's Ctrl+C sends.
    Outcome Run(const std::vector<std::string>& args, const char* captureOn = nullptr,
                const std::function<bool(const Outcome&)>& endWhen = {}, bool screen = true) {
        Outcome o;
        pcap_t* capture = captureOn ? OpenCapture(captureOn) : nullptr;
        if (captureOn && !capture) ADD_FAILURE() << "no capture on " << captureOn;
        std::vector<std::string> env = {"TUL_CONFIG=" + (m_dir / "tul.conf").string(), "HOME=" + m_dir.string(),
                                        "XDG_DATA_HOME=" + (m_dir / "xdg").string(),
                                        "TUL_REGISTRY_ROOT=" + (m_dir / "registry").string(),
                                        "TUL_SCM_ROOT=" + (m_dir / "scm").string(),
                                        "TUL_PROGRAM_DIR=" + (m_dir / "program").string(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        if (screen) env.push_back("QT_QPA_PLATFORM=offscreen");
        for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        std::vector<std::string> argv = {TUL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_t pid = Spawn(argv, env);
        if (pid <= 0) {
            ADD_FAILURE() << "program not started";
            return o;
        }
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (endWhen && !ended) {
                o.log = text::ToUtf8(text::FromUtf16Le(ReadFile(m_dir / "tul.log")));
                if ((ended = endWhen(o))) kill(pid, SIGTERM);
            }
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "program did not end";
                break;
            }
            if (capture) o.odpFrames += pcap_dispatch(capture, -1, [](u_char*, const pcap_pkthdr*, const u_char*) {}, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (capture) {
            o.odpFrames += pcap_dispatch(capture, -1, [](u_char*, const pcap_pkthdr*, const u_char*) {}, nullptr);
            pcap_close(capture);
        }
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.out = ReadFile(m_dir / "stdout");
        o.err = ReadFile(m_dir / "stderr");
        o.log = text::ToUtf8(text::FromUtf16Le(ReadFile(m_dir / "tul.log")));
        return o;
    }

    void WriteSite(const std::string& text, mode_t mode = 0600) {
        testsite::Write((m_dir / "tul.conf").string(), text);
        ::chmod((m_dir / "tul.conf").c_str(), mode);
    }

    static bool s_netns;
    fs::path m_dir;

private:
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (m_dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, (m_dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        return rc == 0 ? pid : -1;
    }
    static pcap_t* OpenCapture(const char* device) {
        char err[PCAP_ERRBUF_SIZE] = {};
        pcap_t* p = pcap_create(device, err);
        if (!p) return nullptr;
        bpf_program code{};
        bool ok = pcap_set_immediate_mode(p, 1) == 0 && pcap_set_timeout(p, 10) == 0 && pcap_activate(p) >= 0 &&
                  pcap_setnonblock(p, 1, err) == 0 &&
                  pcap_compile(p, &code, "ether proto 0xc1c1", 1, PCAP_NETMASK_UNKNOWN) == 0;
        ok = ok && pcap_setfilter(p, &code) == 0;
        pcap_freecode(&code);
        if (!ok) {
            pcap_close(p);
            return nullptr;
        }
        return p;
    }
};
bool ProgramE2e::s_netns = false;

// A refused site file: the program names it, logs why, opens no adapter and ends non-zero.
TEST_F(ProgramE2e, RefusedSiteFileEndsTheProgramBeforeAnyAdapter) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* why;
    };
    const std::string full = std::string("[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n") + kValues;
    const Case cases[] = {
        {"readable by others", [&] { WriteSite(full, 0644); }, "can be read or written by other users (mode 0644)"},
        {"writable by others", [&] { WriteSite(full, 0602); }, "(mode 0602)"},
        {"missing", [] {}, "is missing"},
        {"empty", [&] { WriteSite(""); }, "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "tul.conf");
        fs::remove(m_dir / "tul.log");
        c.make();
        Outcome o = Run({"--adapter", kAdapter});
        EXPECT_NE(o.exitCode, 0);
        const std::string path = (m_dir / "tul.conf").string();
        EXPECT_NE(o.err.find("site configuration refused: " + path), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.why), std::string::npos) << o.err;
        EXPECT_NE(o.log.find("ODP_LOG_ERROR] [TUL] site configuration refused: " + path), std::string::npos) << o.log;
        EXPECT_EQ(o.log.find("pcap"), std::string::npos) << "an adapter was looked at:\n" << o.log;
        EXPECT_EQ(o.out, "");
    }
}

// Without a screen the window cannot open: the program says which display is missing and ends
// before it starts anything.
TEST_F(ProgramE2e, WithoutADisplayItSaysSoAndEnds) {
    WriteSite(std::string("[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n") + kValues);
    Outcome o = Run({"--adapter", kAdapter}, nullptr, {}, false);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("no display: neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(m_dir / "tul.log"));
}

// No group address: nothing to send a discovery to. The scan sends no frame and the log says
// why. With one, the same scan sends its discovery requests (the first 5 s after it starts).
TEST_F(ProgramE2e, WithoutAGroupAddressNoDiscoveryFrameIsSent) {
    if (!s_netns) GTEST_SKIP() << "needs root for a network namespace";
    testnet::VethPair link(kAdapter, kPeer);
    ASSERT_TRUE(link.Ok());
    ASSERT_TRUE(testnet::AddAddress(kAdapter, "192.0.2.1/24"));
    SetStarted();
    struct Case {
        const char* name;
        std::string odp;
        bool sends;
    };
    const Case cases[] = {
        {"no group address", "[ODP]\n", false},
        {"a unicast group address", "[ODP]\nGroupAddress=02:00:5e:c1:c1:01\n", false},
        {"a group address", "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSite(c.odp + kValues);
        fs::remove(m_dir / "tul.log");
        Outcome o = Run({"--adapter", kAdapter}, kAdapter, [&](const Outcome& now) {
            return c.sends ? now.odpFrames > 0 : now.log.find("discovery request not sent") != std::string::npos;
        });
        EXPECT_EQ(o.exitCode, 0) << "closed by the signal\n" << o.err;
        EXPECT_NE(o.log.find("_InitOvTFTPSrv dwErr = 0"), std::string::npos) << o.log;
        if (c.sends) {
            EXPECT_GT(o.odpFrames, 0);
        } else {
            EXPECT_EQ(o.odpFrames, 0);
            EXPECT_NE(o.log.find("is not a multicast MAC address; discovery is off"), std::string::npos) << o.log;
        }
        EXPECT_NE(o.log.find("stop tftp server result = 1\r"), std::string::npos) << "the window closed in order\n" << o.log;
    }
}

// A mistyped --adapter ends the start: no frame on any adapter, the user is told which exist,
// and the saved choice stays.
TEST_F(ProgramE2e, AnUnknownAdapterEndsTheStart) {
    if (!s_netns) GTEST_SKIP() << "needs root for a network namespace";
    testnet::VethPair link(kAdapter, kPeer);
    ASSERT_TRUE(link.Ok());
    WriteSite(std::string("[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n") + kValues);
    Outcome o = Run({"--adapter", "tulnosuch"}, kAdapter);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.odpFrames, 0);
    EXPECT_NE(o.err.find("no network adapter \"tulnosuch\"; adapters:"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(kAdapter), std::string::npos) << o.err;
    EXPECT_NE(o.log.find("network adapter tulnosuch not found"), std::string::npos) << o.log;
    std::string saved;
    for (const auto& e : fs::recursive_directory_iterator(m_dir / "registry")) {
        if (e.is_regular_file()) saved += ReadFile(e.path());
    }
    // The store keeps texts as hex of their UTF-16LE bytes: neither the unknown name nor an
    // adapter picked in its place is saved.
    auto stored = [&saved](const std::string& name) {
        std::string hex;
        for (char c : name) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
            hex += std::string(byte) + "00";
        }
        return saved.find(hex) != std::string::npos;
    };
    for (const std::string name : {"tulnosuch", kAdapter, kPeer}) EXPECT_FALSE(stored(name)) << name;
}

} // namespace
