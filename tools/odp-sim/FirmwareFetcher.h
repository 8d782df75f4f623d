#pragma once
// Fetches firmware images by TFTP (libcurl) on worker threads; the simulator's loop collects
// the results when the wake-up descriptor turns readable.
#include "tools/odp-sim/Crypto.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace odpsim {

class FirmwareFetcher {
public:
    struct Result {
        int device = 0;
        std::string url;
        bool ok = false;
        Bytes image;
        std::string error;
    };

    FirmwareFetcher();
    ~FirmwareFetcher();
    FirmwareFetcher(const FirmwareFetcher&) = delete;
    FirmwareFetcher& operator=(const FirmwareFetcher&) = delete;

    void Start(int device, const std::string& url);
    std::vector<Result> TakeDone();
    int WakeFd() const { return m_pipe[0]; }

    static bool IsTftpUrl(const std::string& url);

private:
    static Result Fetch(int device, const std::string& url);

    int m_pipe[2] = {-1, -1};
    std::mutex m_lock;
    std::vector<Result> m_done;
    std::vector<std::thread> m_threads;
};

} // namespace odpsim
