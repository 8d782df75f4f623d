#pragma once
// One FTP session for uploading a file: active mode, binary transfer, credentials passed to
// the library (never inside a URL), connect and stall time-outs, cancellable.
#include "platform/win32/WinTypes.h"

#include <functional>
#include <string>

class FtpUpload {
  public:
    struct Options {
        long connectTimeoutMs = 10000;
        // The transfer fails when fewer than 1 byte/s moved for this long.
        long stallTimeoutS = 30;
        // Polled during every exchange; true ends it at once.
        std::function<bool()> cancelled;
    };

    FtpUpload();
    ~FtpUpload();
    FtpUpload(const FtpUpload&) = delete;
    FtpUpload& operator=(const FtpUpload&) = delete;

    // Connects and logs in; false when the server cannot be reached or refuses the login.
    bool Open(const std::string& host, unsigned port, const std::string& user, const std::string& password,
              const Options& options);
    // The server's current directory after login.
    bool GetCurrentDirectory(std::string* directory);
    // Later uploads go into the folder (relative to the login directory) when the server has it.
    bool SetCurrentDirectory(const std::string& folder);
    // Uploads the local file under the remote name, binary.
    bool PutFile(const std::string& localPath, const std::string& remoteName);
    void Close();

    // Internet error number of the last failure (12002 time-out, 12015 login refused, ...), 0 after success.
    DWORD GetLastError() const { return m_dwLastError; }
    const std::string& GetErrorText() const { return m_errorText; }

  private:
    bool Perform(const std::string& path, bool upload);
    std::string Url(const std::string& path) const;
    std::string EscapePath(const std::string& path) const;

    void* m_curl = nullptr;
    std::string m_base;
    std::string m_folder;
    std::string m_entryPath;
    Options m_options;
    DWORD m_dwLastError = 0;
    std::string m_errorText;
    char m_errorBuffer[256] = {};
};
