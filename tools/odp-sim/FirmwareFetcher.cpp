/*
 * Downloads each image on its own thread and hands the results over through a locked list and a
 * pipe. Start launches the thread, which runs Fetch, stores the Result and writes one byte to wake
 * whoever polls WakeFd; TakeDone then empties both. Failures travel as a Result with ok false and
 * an error text.
 */
#include "tools/odp-sim/FirmwareFetcher.h"

#include "tools/odp-sim/IniFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <utility>
#include <unistd.h>

namespace odpsim {
namespace {

// 64 MiB.
constexpr size_t kMaxImage = 64u << 20;

size_t Collect(char* data, size_t size, size_t n, void* user) {
    auto* image = static_cast<Bytes*>(user);
    // Returning less than was offered makes curl abort the transfer, so an oversized image ends as
    // an error in Fetch.
    if (image->size() + size * n > kMaxImage) return 0;
    image->insert(image->end(), data, data + size * n);
    return size * n;
}

} // namespace

FirmwareFetcher::FirmwareFetcher() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Non-blocking, so that TakeDone's read loop ends on an empty pipe and a worker never hangs on
    // a full one.
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) m_pipe[0] = m_pipe[1] = -1;
}

FirmwareFetcher::~FirmwareFetcher() {
    // Workers use the pipe, the lock and curl, so they are joined before any of these goes; a
    // running transfer can hold this up until its 120 s timeout.
    for (auto& t : m_threads) t.join();
    for (int fd : m_pipe)
        if (fd >= 0) close(fd);
    curl_global_cleanup();
}

bool FirmwareFetcher::IsTftpUrl(const std::string& url) {
    return ToLower(url.substr(0, 7)) == "tftp://" && url.size() > 7;
}

void FirmwareFetcher::Start(int device, const std::string& url) {
    m_threads.emplace_back([this, device, url] {
        Result r = Fetch(device, url);
        std::lock_guard lock(m_lock);
        m_done.push_back(std::move(r));
        const char b = 1;
        if (write(m_pipe[1], &b, 1) < 0) { /* the loop also polls its timers */ }
    });
}

std::vector<FirmwareFetcher::Result> FirmwareFetcher::TakeDone() {
    char buf[64];
    // The pipe is drained before the list is taken: a result finished in between is either taken
    // now or leaves its byte for another wake-up.
    while (read(m_pipe[0], buf, sizeof buf) > 0) {
    }
    std::lock_guard lock(m_lock);
    return std::exchange(m_done, {});
}

FirmwareFetcher::Result FirmwareFetcher::Fetch(int device, const std::string& url) {
    Result r;
    r.device = device;
    r.url = url;
    if (!IsTftpUrl(url)) {
        r.error = "not a tftp:// address";
        return r;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = "curl_easy_init failed";
        return r;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "tftp");
    // Timeouts must not use signals, as several threads may run transfers at once.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.image);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    r.ok = rc == CURLE_OK;
    if (!r.ok) r.error = curl_easy_strerror(rc);
    return r;
}

} // namespace odpsim
