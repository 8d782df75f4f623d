#pragma once
// A real FTP server for tests on loopback with one virtual user, started and removed by the
// test: pure-ftpd with its own user database, or vsftpd with a password file behind a PAM
// service of its own. Both need root; without root or a server the tests skip.
#include <string>
#include <sys/types.h>

class FtpServer {
  public:
    FtpServer() = default;
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // Starts the server for user with password; false (with a reason) when it cannot run here.
    bool Start(const std::string& user, const std::string& password, std::string* reason);
    void Stop();

    unsigned Port() const { return m_port; }
    // The login directory of the user on the local disk.
    const std::string& Root() const { return m_root; }

  private:
    bool StartPureFtpd(const std::string& user, const std::string& password, std::string* reason);
    bool StartVsftpd(const std::string& user, const std::string& password, std::string* reason);
    bool WaitListening(std::string* reason);

    std::string m_dir, m_root, m_pamName;
    unsigned m_port = 0;
    pid_t m_pid = -1;
};
