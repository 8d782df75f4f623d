#pragma once
// The device side of an end-to-end test: a named network namespace joined to the test's own
// private namespace by a veth pair (192.0.2.1 here, 192.0.2.2 there), the simulator running in
// it, and its state files. Everything is removed on destruction; a namespace left by a test
// that crashed is removed by the next run (its name carries the dead process's id).
#include "tests/fixtures/netns/PrivateNetns.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <openssl/evp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

inline constexpr char kPcIf[] = "tulp";
inline constexpr char kDevIf[] = "tuld";
inline constexpr char kPcIp[] = "192.0.2.1";
inline constexpr char kDevIp[] = "192.0.2.2";

// The SHA-256 of the bytes in lower-case hexadecimal, as the simulator's state files give it.
inline std::string Sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

inline std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string MacFileName(const unsigned char* mac) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

// The program's folder with the TFTP service (copied from the build), its data folder and the
// service records under dir, named to the program through its environment.
inline void PrepareProgramFolders(const fs::path& dir, const char* tftpdSvc, const char* tftpdMap) {
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "xdg" / "TUL");
    fs::permissions(dir / "xdg", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(dir / "xdg" / "TUL", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_all);
    fs::copy_file(tftpdSvc, dir / "program" / "tftpd32_svc");
    fs::copy_file(tftpdMap, dir / "program" / "tftpd32_svc.map");
    std::ofstream(dir / "program" / "tftpd32.ini") << "[TFTPD32]\nBaseDirectory=\nLocalIP=192.0.2.1\n";
    setenv("TUL_PROGRAM_DIR", (dir / "program").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    setenv("TUL_SCM_ROOT", (dir / "services").c_str(), 1);
}

// Removes device namespaces of earlier runs whose process is gone.
inline void RemoveStaleNamespaces() {
    DIR* d = opendir("/var/run/netns");
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind("tule2e", 0) != 0) continue;
        long pid = std::strtol(n.c_str() + 6, nullptr, 10);
        if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0) stale.push_back(n);
    }
    closedir(d);
    for (const auto& n : stale) testnet::Run({"ip", "netns", "del", n});
}

class DeviceSide {
public:
    explicit DeviceSide(const fs::path& workDir) : m_dir(workDir) {
        RemoveStaleNamespaces();
        m_ns = "tule2e" + std::to_string(getpid());
        m_ok = testnet::Run({"ip", "netns", "add", m_ns}) == 0;
        m_ok = m_ok && testnet::Run({"ip", "link", "add", kPcIf, "type", "veth", "peer", "name", kDevIf, "netns", m_ns}) == 0;
        m_ok = m_ok && testnet::AddAddress(kPcIf, std::string(kPcIp) + "/24") &&
               testnet::Run({"ip", "link", "set", kPcIf, "up"}) == 0 && InDev({"ip", "link", "set", "lo", "up"}) == 0 &&
               InDev({"ip", "addr", "add", std::string(kDevIp) + "/24", "dev", kDevIf}) == 0 &&
               InDev({"ip", "link", "set", kDevIf, "up"}) == 0;
        fs::create_directories(m_dir / "state");
    }
    ~DeviceSide() {
        StopSim();
        testnet::Run({"ip", "link", "del", kPcIf});
        testnet::Run({"ip", "netns", "del", m_ns});
    }
    DeviceSide(const DeviceSide&) = delete;
    DeviceSide& operator=(const DeviceSide&) = delete;

    bool Ok() const { return m_ok; }
    const fs::path& StateDir() const { return m_stateDir; }

    // Runs a program in the device namespace; its exit code.
    int InDev(std::vector<std::string> args) {
        args.insert(args.begin(), {"ip", "netns", "exec", m_ns});
        return testnet::Run(args);
    }

    // Starts a simulator with `count` devices and the scenario text and waits until it is ready.
    // A further simulator (other MACs) joins the running ones; State() reads the first one's.
    bool StartSim(const std::string& simPath, const std::string& config, int count, const std::string& scenario,
                  const std::vector<std::string>& extra = {}) {
        fs::path stateDir = m_dir / ("state" + std::to_string(++m_runs));
        if (m_sims.empty()) m_stateDir = stateDir;
        // The folder may be an earlier test's: its "ready" must not pass for this simulator's.
        fs::remove_all(stateDir);
        fs::create_directories(stateDir);
        fs::path scenarioFile = m_dir / ("scenario" + std::to_string(m_runs) + ".ini");
        std::ofstream(scenarioFile) << scenario;
        std::vector<std::string> args = {"ip", "netns", "exec", m_ns, simPath, "--iface", kDevIf, "--count",
                                         std::to_string(count), "--config", config, "--state-dir", stateDir.string(),
                                         "--scenario", scenarioFile.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
        m_sims.push_back(pid);
        for (int i = 0; i < 1000; ++i) {
            if (fs::exists(stateDir / "ready")) return true;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                m_sims.pop_back();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Stops the simulator started last (its devices fall silent).
    void StopLast() {
        if (m_sims.empty()) return;
        kill(m_sims.back(), SIGTERM);
        int status = 0;
        waitpid(m_sims.back(), &status, 0);
        m_sims.pop_back();
    }
    void StopSim() {
        for (pid_t pid : m_sims) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        m_sims.clear();
    }
    // The device's state file as key=value pairs (empty when there is none).
    std::map<std::string, std::string> State(const unsigned char* mac) const {
        std::map<std::string, std::string> out;
        std::ifstream in(m_stateDir / (MacFileName(mac) + ".state"));
        std::string line;
        while (std::getline(in, line)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }
    // Waits (a few seconds at most) until the state key has the value.
    bool WaitState(const unsigned char* mac, const std::string& key, const std::string& value, int ms = 10000) const {
        for (int waited = 0; waited < ms; waited += 20) {
            auto s = State(mac);
            if (s.count(key) && s[key] == value) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void RemoveLink() { testnet::Run({"ip", "link", "del", kPcIf}); }

private:
    fs::path m_dir;
    fs::path m_stateDir;
    std::string m_ns;
    std::vector<pid_t> m_sims;
    int m_runs = 0;
    bool m_ok = false;
};

} // namespace e2e
