/*
 * Uploads files over FTP with one curl easy handle that lives from Open to Close, so options and
 * login are set once. Exchanges with the server go through Perform, which also records the error
 * number and text. Open and SetCurrentDirectory use it without a body to try the login or a
 * folder; PutFile uses it with a file. The folder is merely remembered here and put in front of
 * each upload's path.
 */
#include "platform/inet/FtpUpload.h"

#include "platform/inet/CInternetException.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace {
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A non-zero return makes curl abort the transfer, which ErrorFromCurl then reports as 12017.
int Progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* options = static_cast<const FtpUpload::Options*>(data);
    return options->cancelled && options->cancelled() ? 1 : 0;
}

CURL* Handle(void* p) {
    return static_cast<CURL*>(p);
}
} // namespace

FtpUpload::FtpUpload() {
    GlobalInit();
}

FtpUpload::~FtpUpload() {
    Close();
}

bool FtpUpload::Open(const std::string& host, unsigned port, const std::string& user,
                     const std::string& password, const Options& options) {
    Close();
    // Curl is given a pointer to these options below, so they must be a member copy that outlives
    // the caller's object.
    m_options = options;
    m_curl = curl_easy_init();
    if (!m_curl) {
        m_dwLastError = ERROR_INTERNET_INTERNAL_ERROR;
        m_errorText = "no session";
        return false;
    }
    CURL* c = Handle(m_curl);
    m_base = "ftp://" + host + ":" + std::to_string(port) + "/";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The asterisk matches every host, so proxy settings of the environment are ignored.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_FTPPORT, "-"); // active mode, on the control connection's address
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    // In active mode the server connects back for the data, and that wait has a time limit of its
    // own.
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, options.stallTimeoutS);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutS);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Curl calls the progress function only while NOPROGRESS is 0; without this line cancelling
    // would not work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &m_options);
    if (!Perform("", false))
        return false;
    char* entry = nullptr;
    // The string belongs to curl, so it is copied.
    if (curl_easy_getinfo(c, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
        m_entryPath = entry;
    return true;
}

// Asks the server nothing: entry path "/home" and folder "in" give "/home/in".
bool FtpUpload::GetCurrentDirectory(std::string* directory) {
    if (!m_curl || m_entryPath.empty())
        return false;
    *directory = m_folder.empty() ? m_entryPath : m_entryPath + "/" + m_folder;
    return true;
}

bool FtpUpload::SetCurrentDirectory(const std::string& folder) {
    if (!m_curl)
        return false;
    // The closing slash makes curl treat the last name as a directory to enter. If that fails, the
    // earlier folder stays in force.
    if (!Perform(EscapePath(folder) + "/", false))
        return false;
    m_folder = folder;
    return true;
}

bool FtpUpload::PutFile(const std::string& localPath, const std::string& remoteName) {
    if (!m_curl)
        return false;
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (!file) {
        m_dwLastError = 2; // file not found
        m_errorText = "local file not found";
        return false;
    }
    CURL* c = Handle(m_curl);
    // No read callback is set, so curl reads this FILE itself with fread.
    curl_easy_setopt(c, CURLOPT_READDATA, file);
    std::fseek(file, 0, SEEK_END);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(std::ftell(file)));
    // Measuring the size left the position at the end; without the rewind curl would find nothing
    // to read.
    std::fseek(file, 0, SEEK_SET);
    const std::string folder = m_folder.empty() ? "" : EscapePath(m_folder) + "/";
    const bool ok = Perform(folder + EscapePath(remoteName), true);
    // The handle outlives the file and must not keep a pointer to it.
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    std::fclose(file);
    return ok;
}

// The last error number and text are left alone, so they can still be read after closing.
void FtpUpload::Close() {
    if (m_curl)
        curl_easy_cleanup(Handle(m_curl));
    m_curl = nullptr;
    m_folder.clear();
    m_entryPath.clear();
}

bool FtpUpload::Perform(const std::string& path, bool upload) {
    CURL* c = Handle(m_curl);
    curl_easy_setopt(c, CURLOPT_URL, Url(path).c_str());
    // The handle keeps options between transfers, so both switches are set each time to undo the
    // previous call's mode.
    curl_easy_setopt(c, CURLOPT_UPLOAD, upload ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, upload ? 0L : 1L);
    // Curl does not write a text for each failure; clearing the buffer keeps an older message from
    // being shown.
    m_errorBuffer[0] = 0;
    const CURLcode code = curl_easy_perform(c);
    m_dwLastError = code == CURLE_OK ? 0 : CInternetException::ErrorFromCurl(code);
    m_errorText = code == CURLE_OK ? "" : (m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));
    return code == CURLE_OK;
}

std::string FtpUpload::Url(const std::string& path) const {
    return m_base + path;
}

// Each segment percent-encoded; "/" stays a separator, a leading "/" names the root.
std::string FtpUpload::EscapePath(const std::string& path) const {
    std::string out;
    std::size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        // A plain slash would merge with the URL's own separator and leave the path relative to
        // the login directory.
        out = "%2F";
        start = 1;
    }
    // "/up load/x" becomes "%2F", then "up%20load", a slash and "x": "%2Fup%20load/x".
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string segment =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (char* escaped =
                curl_easy_escape(Handle(m_curl), segment.c_str(), static_cast<int>(segment.size()))) {
            out += escaped;
            curl_free(escaped);
        }
        if (slash == std::string::npos)
            break;
        out += '/';
        start = slash + 1;
    }
    return out;
}
