#include "tools/odp-sim/FtpServer.h"

#include "tools/odp-sim/Crypto.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace odpsim {
namespace {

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

std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

bool FtpServer::Start(const std::string& workDir, const std::string& address, int port, std::string* why) {
    m_work = workDir;
    m_root = workDir + "/root";
    const passwd* ftp = getpwnam("ftp");
    if (!ftp) return *why = "no system user \"ftp\" (install vsftpd)", false;
    for (const std::string& dir : {m_work, m_root, m_work + "/empty", m_work + "/pam.d", UploadDir()}) mkdir(dir.c_str(), 0755);
    if (chown(UploadDir().c_str(), ftp->pw_uid, ftp->pw_gid) != 0) return *why = "chown failed", false;
    std::ostringstream conf;
    conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=" << address << "\nlisten_port=" << port
         << "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nguest_enable=YES\n"
            "guest_username=ftp\nvirtual_use_local_privs=YES\nlocal_umask=022\nlocal_root="
         << m_root << "\nchroot_local_user=YES\nallow_writeable_chroot=YES\npam_service_name=tul-odp-sim\n"
         << "secure_chroot_dir=" << m_work << "/empty\nxferlog_enable=YES\nvsftpd_log_file=" << m_work
         << "/vsftpd.log\nconnect_from_port_20=NO\nport_enable=YES\npasv_enable=YES\nseccomp_sandbox=NO\n"
            "isolate=NO\nisolate_network=NO\nuserlist_enable=NO\n";
    const std::string pam = "auth required pam_exec.so expose_authtok quiet " + SelfExe() + " --ftp-check " + m_work +
                            "/password.sha256\naccount required pam_permit.so\nsession required pam_permit.so\n";
    if (!WriteFile(m_work + "/vsftpd.conf", conf.str(), 0600) || !WriteFile(m_work + "/pam.d/tul-odp-sim", pam, 0644))
        return *why = "cannot write the FTP server's files", false;
    const std::string confPath = m_work + "/vsftpd.conf", pamDir = m_work + "/pam.d";
    m_pid = fork();
    if (m_pid < 0) return *why = "fork failed", false;
    if (m_pid == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(pamDir.c_str(), "/etc/pam.d", nullptr, MS_BIND, nullptr) != 0) {
            std::fprintf(stderr, "[odp-sim] FTP server: mount namespace failed: %s\n", std::strerror(errno));
            _exit(127);
        }
        execl("/usr/sbin/vsftpd", "vsftpd", confPath.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "[odp-sim] FTP server: cannot run vsftpd: %s\n", std::strerror(errno));
        _exit(127);
    }
    std::cerr << "[odp-sim] FTP server on " << address << ":" << port << " (pid " << m_pid << ")\n";
    return true;
}

void FtpServer::Stop() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

void FtpServer::SetPassword(const std::string& password, bool known) {
    const auto d = Sha256(ToBytes(password));
    WriteFile(m_work + "/password.sha256", known ? Hex(d.data(), d.size(), false) + "\n" : "-\n", 0600);
}

int FtpServer::CheckPassword(const std::string& hashFile) {
    const char* user = std::getenv("PAM_USER");
    if (!user || std::string(user) != "admin") return 1;
    std::string password;
    for (int c; (c = std::getchar()) != EOF && c != '\0' && c != '\n';) password += static_cast<char>(c);
    std::ifstream in(hashFile);
    std::string want;
    std::getline(in, want);
    const auto d = Sha256(ToBytes(password));
    return !want.empty() && want == Hex(d.data(), d.size(), false) ? 0 : 1;
}

} // namespace odpsim
