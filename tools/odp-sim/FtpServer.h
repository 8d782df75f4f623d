#pragma once
// The FTP server of one simulated device: vsftpd listening on the device's address, user
// "admin" with the device's current password (checked through PAM by "odp-sim --ftp-check").
// It runs in a private mount namespace whose /etc/pam.d holds only its own service file, so
// nothing outside the simulator's work folder changes.
#include <string>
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
    // Keeps the password check current (only a SHA-256 of the password is written).
    void SetPassword(const std::string& password, bool known);
    // Where uploads land (the "fw" folder of the server's root).
    std::string UploadDir() const { return m_root + "/fw"; }

    // The PAM check: reads the password from stdin, compares with the hash in file.
    static int CheckPassword(const std::string& hashFile);

private:
    std::string m_work, m_root;
    pid_t m_pid = -1;
};

} // namespace odpsim
