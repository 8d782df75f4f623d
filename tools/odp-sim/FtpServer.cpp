/*
 * Runs pure-authd and pure-ftpd as child processes for one device and ties their login to a
 * password hash file. Start prepares the folders, writes a hash file that admits nobody, then
 * starts pure-authd and, once its socket exists, pure-ftpd. SetPassword replaces the hash file
 * while both run, and needs the work folder that Start records. Stop, also called by the
 * destructor, ends both process groups.
 */
#include "tools/odp-sim/FtpServer.h"

#include "tools/odp-sim/Crypto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace odpsim {
namespace {

// Writes beside the target and renames over it, so a reader finds either the old text or the new
// one, never half of it.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    chmod(tmp.c_str(), mode);
    return rename(tmp.c_str(), path.c_str()) == 0;
}

// Makes one level only, so the parent must exist; an entry already there counts as success.
bool MakeDir(const std::string& path, std::string* why) {
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    *why = "cannot make " + path + ": " + std::strerror(errno);
    return false;
}

// The login check lies next to the simulator.
std::string CheckProgram() {
    char buf[4096];
    // readlink adds no NUL, so the length it returns bounds the string. From /opt/sim/odp-sim the
    // result is /opt/sim/odp-sim-ftp-check; if the link can't be read, the bare name is left.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    return self.substr(0, self.rfind('/') + 1) + "odp-sim-ftp-check";
}

void StopGroup(pid_t& pid) {
    // Without this guard, a pid of 0 would signal the simulator's own group.
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    int status = 0;
    // Gives the process about 1 s (50 times 20 ms) to end. Once it has been reaped here, the next
    // waitpid returns -1 instead of 0 and SIGKILL is skipped.
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // Marks the process as gone, so a second Stop does nothing.
    pid = -1;
}

// True once something accepts TCP connections at address:port (up to about 3 s).
bool WaitListening(const std::string& address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    // Takes numeric IPv4 addresses only; a host name fails at once.
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    for (int i = 0; i < 300; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        if (fd >= 0) close(fd);
        if (ok) return true;
        usleep(10000);
    }
    return false;
}

} // namespace

pid_t FtpServer::SpawnGroup(const char* path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
    // The pointers refer to the strings in args and env, and both arrays are complete before the
    // fork, so the child has nothing to allocate.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads its own group, which lets StopGroup reach its descendants through the
        // negative pid.
        setpgid(0, 0);
        // Asks the kernel to end the daemon if the simulator dies without calling Stop.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execve(path, argv.data(), envp.data());
        // Skips the parent's exit handlers and buffered output. The caller still gets a valid pid
        // after a failed execve, so Start tests the socket and the port instead.
        _exit(127);
    }
    return pid;
}

bool FtpServer::Start(const std::string& workDir, const std::string& address, int port, const std::string& folder,
                      std::string* why) {
    m_work = workDir;
    m_root = workDir + "/root";
    m_uploadDirs = {""};
    if (!folder.empty()) m_uploadDirs.push_back(folder + "/");
    if (access("/usr/sbin/pure-ftpd", X_OK) != 0 || access("/usr/sbin/pure-authd", X_OK) != 0)
        return *why = "pure-ftpd is not installed", false;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return *why = "no system user \"nobody\"", false;
    if (!MakeDir(m_work, why)) return false;
    // The first entry is "", which makes the root itself before the upload folder inside it.
    for (const std::string& dir : m_uploadDirs) {
        const std::string path = m_root + "/" + dir;
        if (!MakeDir(path, why)) return false;
        if (chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return *why = "chown " + path + ": " + std::strerror(errno), false;
    }
    SetPassword("", false);
    const std::string socket = m_work + "/authd.sock";
    // A socket file left by an earlier run would make the wait below succeed before pure-authd is
    // up.
    unlink(socket.c_str());
    m_authd = SpawnGroup("/usr/sbin/pure-authd", {"pure-authd", "-s", socket, "-r", CheckProgram()},
                         {"ODPSIM_FTP_HASH=" + m_work + "/password.sha256", "ODPSIM_FTP_ROOT=" + m_root,
                          "ODPSIM_FTP_UID=" + std::to_string(nobody->pw_uid),
                          "ODPSIM_FTP_GID=" + std::to_string(nobody->pw_gid)});
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(10000);
    if (m_authd < 0 || access(socket.c_str(), F_OK) != 0) return *why = "pure-authd did not start", false;
    m_ftpd = SpawnGroup("/usr/sbin/pure-ftpd",
                        {"pure-ftpd", "-S", address + "," + std::to_string(port), "-l", "extauth:" + socket, "-E", "-A",
                         "-H", "-u", "1"},
                        {});
    // On failure pure-authd is still running; Stop or the destructor ends it.
    if (m_ftpd < 0 || !WaitListening(address, port)) return *why = "pure-ftpd does not listen on " + address, false;
    std::cerr << "[odp-sim] FTP server on " << address << ":" << port << "\n";
    return true;
}

void FtpServer::Stop() {
    StopGroup(m_ftpd);
    StopGroup(m_authd);
}

void FtpServer::SetPassword(const std::string& password, bool known) {
    const auto d = Sha256(ToBytes(password));
    // With known false the password is ignored and "-" is written, which can't equal any 64-digit
    // hash.
    WriteFile(m_work + "/password.sha256", known ? Hex(d.data(), d.size(), false) + "\n" : "-\n", 0600);
}

} // namespace odpsim
