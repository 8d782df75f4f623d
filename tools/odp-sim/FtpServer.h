#pragma once
// The FTP server of one simulated device: pure-ftpd listening on the device's address, one
// user "admin" whose password is the device's current one, checked by pure-authd through
// "odp-sim-ftp-check" (only a SHA-256 of the password is written). Uploads land in the
// "fw" folder of the server's root.
#include <string>
#include <vector>
#include <sys/types.h>

namespace odpsim {

class FtpServer {
public:
    FtpServer() = default;
    ~FtpServer() { Stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    bool Start(const std::string& workDir, const std::string& address, int port, std::string* why);
    void Stop();
    // Keeps the login check current; an unknown password (the device keeps only a token)
    // lets nobody in.
    void SetPassword(const std::string& password, bool known);
    std::string UploadDir() const { return m_root + "/fw"; }

private:
    static pid_t SpawnGroup(const char* path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env);

    std::string m_work, m_root;
    pid_t m_authd = -1, m_ftpd = -1;
};

} // namespace odpsim
