/*
 * Builds a private test network of two namespaces, one for the PC and one for the device, joined
 * by a veth pair, and runs programs inside them. The constructor first clears leftovers of dead
 * test runs, then creates names, a work folder and the links. Spawn starts a child in one side and
 * records it in m_children, which Stop and StartSimulator keep in step with the processes they
 * reap. Enter moves the calling thread itself into a side for a while. The destructor stops the
 * children before it removes the namespaces and the folder.
 */
#include "tests/e2e/NetnsFixture.h"
#include "tests/fixtures/site/SiteFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

const char* const kIp = "/usr/sbin/ip";
std::atomic<int> g_serial{0};

std::string NsPath(const std::string& ns) { return "/var/run/netns/" + ns; }

// Signal 0 only checks for existence. EPERM means that the process exists but belongs to someone
// else, so it counts as alive.
bool Alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

std::vector<pid_t> NamespacePids(const std::string& ns) {
    // Processes whose network namespace is the named one.
    std::vector<pid_t> pids;
    struct stat want {};
    if (stat(NsPath(ns).c_str(), &want) != 0) return pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // Names that aren't numbers give 0 and are skipped. The own process is left out so that a
        // caller inside Enter can't end up killing itself.
        if (pid <= 0 || pid == getpid()) continue;
        struct stat st {};
        // Two paths mean the same namespace when both inode and device agree; processes that have
        // vanished or can't be read fail stat and are passed over.
        if (stat(("/proc/" + std::string(e->d_name) + "/ns/net").c_str(), &st) == 0 && st.st_ino == want.st_ino &&
            st.st_dev == want.st_dev)
            pids.push_back(pid);
    }
    closedir(proc);
    return pids;
}

} // namespace

// Runs a command to its end and returns its exit code, or -1 if it couldn't start or was ended by
// a signal. argv must not be empty, and its first entry must be a path, since posix_spawn doesn't
// search PATH. Output is dropped, but errors stay visible.
int NetnsFixture::Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string NetnsFixture::SimulatorPath() {
    const char* env = std::getenv("TUL_ODPSIM");
    if (env && *env) return env;
#ifdef TUL_ODPSIM_PATH
    return TUL_ODPSIM_PATH;
#else
    return "odp-sim";
#endif
}

void NetnsFixture::SweepStale() {
    DIR* dir = opendir("/var/run/netns");
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("tul", 0) != 0) continue;
        // atoi stops at the x, so tul1234x1-pc yields owner 1234. The namespace is stale only if
        // that process is gone, which spares test runs going on at the same time.
        const pid_t owner = static_cast<pid_t>(std::atoi(name.c_str() + 3));
        if (owner > 0 && name.find('x') != std::string::npos && !Alive(owner)) stale.push_back(name);
    }
    closedir(dir);
    // Deletion waits until the folder has been read, so entries don't vanish during the readdir
    // loop.
    for (const auto& ns : stale) {
        for (pid_t p : NamespacePids(ns)) kill(p, SIGKILL);
        Run({kIp, "netns", "del", ns});
    }
}

NetnsFixture::NetnsFixture() {
    SweepStale();
    // The process id separates test programs and the serial separates fixtures within one. Linux
    // allows 15 characters for an interface name: a seven digit process id and the suffix leave
    // three digits for the serial.
    const std::string base = "tul" + std::to_string(getpid()) + "x" + std::to_string(++g_serial);
    m_pcNs = base + "-pc";
    m_devNs = base + "-dev";
    m_pcIf = base + "p";
    m_devIf = base + "d";
    char tmpl[] = "/tmp/tul-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_work = tmpl;
    mkdir(SimStateDir().c_str(), 0700);
    const std::vector<std::vector<std::string>> steps = {
        {kIp, "netns", "add", m_pcNs},
        {kIp, "netns", "add", m_devNs},
        {kIp, "link", "add", m_pcIf, "netns", m_pcNs, "type", "veth", "peer", "name", m_devIf, "netns", m_devNs},
        {kIp, "-n", m_pcNs, "addr", "add", std::string(kPcAddress) + "/24", "dev", m_pcIf},
        {kIp, "-n", m_devNs, "addr", "add", std::string(kDevAddress) + "/24", "dev", m_devIf},
        {kIp, "-n", m_pcNs, "link", "set", "lo", "up"},
        {kIp, "-n", m_devNs, "link", "set", "lo", "up"},
        {kIp, "-n", m_pcNs, "link", "set", m_pcIf, "up"},
        {kIp, "-n", m_devNs, "link", "set", m_devIf, "up"},
    };
    // The steps depend on each other, so the first failure ends the setup and its command goes
    // into m_error. The object still counts as constructed, so the destructor removes what was
    // already made.
    for (const auto& step : steps) {
        if (Run(step) != 0) {
            m_error = "failed:";
            for (const auto& a : step) m_error += " " + a;
            return;
        }
    }
    m_ok = true;
}

void NetnsFixture::KillNamespaceProcesses(const std::string& ns) {
    // Asks politely first and kills whatever is still there 200 ms later.
    for (int round = 0; round < 2; ++round) {
        const auto pids = NamespacePids(ns);
        if (pids.empty()) return;
        for (pid_t p : pids) kill(p, round == 0 ? SIGTERM : SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

NetnsFixture::~NetnsFixture() {
    // Stop erases from m_children, so the loop walks over a copy.
    for (pid_t pid : std::vector<pid_t>(m_children)) Stop(pid);
    for (const auto& ns : {m_pcNs, m_devNs}) {
        KillNamespaceProcesses(ns);
        Run({kIp, "netns", "del", ns});
    }
    // TUL_E2E_KEEP=1 keeps the work folder (logs, state) for a look after a failure.
    const char* keep = std::getenv("TUL_E2E_KEEP");
    if (!m_work.empty() && !(keep && *keep == '1')) {
        std::error_code ec;
        std::filesystem::remove_all(m_work, ec);
    }
}

bool NetnsFixture::AddAddress(Side side, const std::string& cidr) {
    return Run({kIp, "-n", Ns(side), "addr", "add", cidr, "dev", side == Side::Pc ? m_pcIf : m_devIf}) == 0;
}

// Removing one end of a veth pair removes the other too, so both sides lose their interface.
bool NetnsFixture::DeleteLink() { return Run({kIp, "-n", m_pcNs, "link", "del", m_pcIf}) == 0; }

pid_t NetnsFixture::Spawn(Side side, const std::vector<std::string>& argv, const std::string& logFile) {
    // Opened before the fork, so a missing namespace is reported as -1 without creating a child.
    const int nsfd = open(NsPath(Ns(side)).c_str(), O_RDONLY | O_CLOEXEC);
    if (nsfd < 0) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Has the kernel kill the child when the thread that forked it ends, so Spawn must be
        // called from a thread that outlives the child's use.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        // Exit code 126 means that the namespace couldn't be entered, 127 that the program
        // couldn't be started.
        if (setns(nsfd, CLONE_NEWNET) != 0) _exit(126);
        execve(args[0], args.data(), environ);
        _exit(127);
    }
    close(nsfd);
    if (pid > 0) m_children.push_back(pid);
    return pid;
}

int NetnsFixture::Stop(pid_t pid) {
    auto it = std::find(m_children.begin(), m_children.end(), pid);
    if (it == m_children.end()) return -1;
    m_children.erase(it);
    kill(pid, SIGTERM);
    int status = 0;
    bool done = false;
    // Allows 250 waits of 20 ms, about 5 seconds, for a clean exit before SIGKILL.
    for (int i = 0; i < 250 && !done; ++i) {
        done = waitpid(pid, &status, WNOHANG) == pid;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Death by signal is reported as a shell does: 128 + 15 = 143 after SIGTERM, 137 after
    // SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string NetnsFixture::WriteSiteConfig() const {
    const std::string path = m_work + "/tul.conf";
    testsite::Write(path, "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n"
                          "[Security]\nKeyText=0123456789ABCDEF0123456789ABCDEF\nIvText=FEDCBA9876543210\n"
                          "TokenConstant=E2E-5\nFactoryPassword=8047\n"
                          "[Poller]\nExemptPrefix=00:00:00\n");
    return path;
}

pid_t NetnsFixture::StartSimulator(const std::vector<std::string>& args, const std::string& scenarioText) {
    std::vector<std::string> argv = {SimulatorPath(), "--iface", m_devIf, "--config", WriteSiteConfig(),
                                     "--state-dir", SimStateDir()};
    if (!scenarioText.empty()) {
        const std::string path = m_work + "/scenario.ini";
        std::ofstream(path) << scenarioText;
        argv.insert(argv.end(), {"--scenario", path});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string ready = SimStateDir() + "/ready";
    // A ready file from an earlier start in this fixture would end the wait below at once.
    unlink(ready.c_str());
    const pid_t pid = Spawn(Side::Device, argv, SimLog());
    if (pid < 0) return -1;
    for (int i = 0; i < 500; ++i) {
        if (access(ready.c_str(), F_OK) == 0) return pid;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid has already reaped this child, so its id must leave the list; a later Stop
            // could otherwise signal an unrelated process that got the same number.
            m_children.erase(std::find(m_children.begin(), m_children.end(), pid));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid);
    return -1;
}

NetnsFixture::Enter::Enter(const NetnsFixture& f, Side side) {
    // setns moves only the calling thread, so the old namespace is read from that thread's entry.
    // The object must be destroyed on the same thread, or another one would be moved.
    m_old = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = open(NsPath(f.Ns(side)).c_str(), O_RDONLY | O_CLOEXEC);
    m_ok = m_old >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) close(fd);
}

NetnsFixture::Enter::~Enter() {
    if (m_old >= 0) {
        if (m_ok) setns(m_old, CLONE_NEWNET);
        close(m_old);
    }
}
