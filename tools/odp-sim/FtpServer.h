#pragma once
// The FTP server of one simulated device: pure-ftpd listening on the device's address, one
// user "admin" whose password is the device's current one, checked by pure-authd through
// "odp-sim-ftp-check" (only a SHA-256 of the password is written). Uploads land in the
// login folder (the server's root) or in the upload folder below it.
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

    // folder: the upload folder made below the login folder; empty: none.
    bool Start(const std::string& workDir, const std::string& address, int port, const std::string& folder,
               std::string* why);
    void Stop();
    // Keeps the login check current; an unknown password (the device keeps only a token)
    // lets nobody in.
    void SetPassword(const std::string& password, bool known);
    // The folders an upload may land in, relative to Root(): "" (the login folder), then the
    // upload folder with a trailing "/".
    const std::vector<std::string>& UploadDirs() const { return m_uploadDirs; }
    const std::string& Root() const { return m_root; }

private:
    static pid_t SpawnGroup(const char* path, const std::vector<std::string>& args,
                            const std::vector<std::string>& env);

    std::string m_work, m_root;
    std::vector<std::string> m_uploadDirs;
    pid_t m_authd = -1, m_ftpd = -1;
};

} // namespace odpsim
