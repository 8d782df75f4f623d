/*
 * Sets up a throwaway FTP server on loopback and takes it down again. Start checks the
 * requirements, makes a temporary folder with the login directory in it, picks a port and hands
 * over to the routine for the installed server, which writes the user data, spawns the process and
 * waits until it accepts connections. The folder, the PAM service name and the process id are the
 * shared state; Stop undoes whichever of them are set, so the failure paths and the destructor can
 * all call it.
 */
#include "FtpServer.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
const char* kPureFtpd = "/usr/sbin/pure-ftpd";
const char* kPureUserTool = "/usr/bin/pure-pw";
const char* kVsftpd = "/usr/sbin/vsftpd";
const char* kPamPwdfile = "/lib/x86_64-linux-gnu/security/pam_pwdfile.so";

// Returns 0 or an error number from posix_spawn. The arguments are taken by value because argv
// needs writable pointers into strings that live until the call returns, and the list has to end
// with a null pointer.
int Run(const char* program, std::vector<std::string> args, pid_t* child) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return posix_spawn(child, program, nullptr, nullptr, argv.data(), environ);
}

unsigned FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port field is still 0, which asks the system to choose a free port; getsockname then
    // reads which one it was. Closing the socket leaves the port for the server to bind.
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
    close(s);
    return ntohs(addr.sin_port);
}

bool Accepts(unsigned port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return ok;
}
} // namespace

FtpServer::~FtpServer() {
    Stop();
}

bool FtpServer::Start(const std::string& user, const std::string& password, std::string* reason) {
    namespace fs = std::filesystem;
    // The checks that leave nothing behind come first, so a machine that cannot run the server
    // gets no temporary files. Each failing return uses the comma operator: it stores the reason,
    // then yields false.
    if (geteuid() != 0)
        return *reason = "needs root", false;
    const bool pure = fs::exists(kPureFtpd) && fs::exists(kPureUserTool);
    if (!pure && !(fs::exists(kVsftpd) && fs::exists(kPamPwdfile)))
        return *reason = "no FTP server installed", false;
    char dir[] = "/tmp/tul-ftp-XXXXXX";
    if (!mkdtemp(dir))
        return *reason = "no temp folder", false;
    // From here on Stop has a folder to remove.
    m_dir = dir;
    m_root = m_dir + "/root";
    // mkdtemp creates the folder for its owner alone. The FTP user maps to another account, which
    // needs the execute right to pass through to the login directory.
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(m_root + "/fw");
    // Permissions are set explicitly because the umask limits what create_directories grants, and
    // the mapped account must be able to write uploads here.
    fs::permissions(m_root, fs::perms::all);
    fs::permissions(m_root + "/fw", fs::perms::all);
    m_port = FreeLoopbackPort();
    return pure ? StartPureFtpd(user, password, reason) : StartVsftpd(user, password, reason);
}

bool FtpServer::StartPureFtpd(const std::string& user, const std::string& password, std::string* reason) {
    // A fast hash keeps the logins quick; the user maps to nobody.
    std::ofstream(m_dir + "/passwd") << user << ":" << crypt(password.c_str(), "$6$tultestsalt$")
                                     << ":65534:65534::" << m_root << "/./::::::::::::\n";
    pid_t tool = -1;
    int status = -1;
    // The tool has to finish before the server starts, since the server logs users in from the
    // database it makes. The wait is reached only if the spawn worked.
    if (Run(kPureUserTool, {kPureUserTool, "mkdb", m_dir + "/pdb", "-f", m_dir + "/passwd"}, &tool) != 0 ||
        waitpid(tool, &status, 0) != tool || status != 0) {
        Stop();
        return *reason = "user database not made", false;
    }
    if (Run(kPureFtpd,
            {kPureFtpd, "-S", "127.0.0.1," + std::to_string(m_port), "-l", "puredb:" + m_dir + "/pdb", "-E",
             "-H", "-A"},
            &m_pid) != 0) {
        // A failed spawn may leave the process id undefined, and Stop signals any id above 0, so
        // it is reset first.
        m_pid = -1;
        Stop();
        return *reason = "pure-ftpd did not start", false;
    }
    return WaitListening(reason);
}

bool FtpServer::StartVsftpd(const std::string& user, const std::string& password, std::string* reason) {
    std::filesystem::create_directories("/var/run/vsftpd/empty");
    std::ofstream(m_dir + "/passwd") << user << ":" << crypt(password.c_str(), "$6$tultestsalt$") << "\n";
    // The PAM service file lies outside the temporary folder, so its name is kept for Stop to
    // delete it. The process id in the name separates parallel runs.
    m_pamName = "tul-ftp-test-" + std::to_string(getpid());
    std::ofstream("/etc/pam.d/" + m_pamName) << "auth required " << kPamPwdfile << " pwdfile=" << m_dir
                                             << "/passwd\naccount required pam_permit.so\n";
    const std::string conf = m_dir + "/vsftpd.conf";
    // With background=NO the server stays in the spawned process, so m_pid is the process that
    // Stop has to end. Logins become the guest account daemon, with the login directory as their
    // root.
    std::ofstream(conf) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << m_port
                        << "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                           "guest_enable=YES\nguest_username=daemon\nvirtual_use_local_privs=YES\nlocal_root="
                        << m_root << "\npam_service_name=" << m_pamName
                        << "\nport_enable=YES\npasv_enable=NO\nconnect_from_port_20=NO\nseccomp_sandbox=NO\n"
                           "secure_chroot_dir=/var/run/vsftpd/empty\nxferlog_enable=NO\nlocal_umask=022\n"
                           "file_open_mode=0666\nvsftpd_log_file="
                        << m_dir << "/log\n";
    if (Run(kVsftpd, {kVsftpd, conf}, &m_pid) != 0) {
        m_pid = -1;
        Stop();
        return *reason = "vsftpd did not start", false;
    }
    return WaitListening(reason);
}

bool FtpServer::WaitListening(std::string* reason) {
    // Tries up to 5000 times with a pause of 1 ms, so about five seconds at the least. The loop
    // ends on success as well as on running out of tries, hence the probe after it.
    for (int i = 0; i < 5000 && !Accepts(m_port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Accepts(m_port))
        return true;
    Stop();
    return *reason = "the FTP server does not listen", false;
}

void FtpServer::Stop() {
    // The process is ended and waited for before its files go, so it cannot write into a folder
    // that is being removed. Each member is reset afterwards, which makes a second call do
    // nothing.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (!m_pamName.empty())
        std::filesystem::remove("/etc/pam.d/" + m_pamName);
    m_pamName.clear();
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
    m_dir.clear();
}
