/*
 * Runs one HTTP exchange on a libcurl multi handle that the calling thread drives itself. Headers
 * are added first; SendRequest then configures the handle and repeats Step until OnHeader has seen
 * a final status. OnBody collects body bytes in m_body, and Read copies them out, calling Step
 * again when the buffer runs dry. The callbacks run on the same thread inside these calls, so the
 * shared buffers and flags need no lock.
 */
#include "platform/inet/CHttpFile.h"

#include "platform/win32/TextCodec.h"

#include <cstdlib>
#include <cstring>

namespace {
// Compared with the unread bytes before a chunk is appended, so the buffer can exceed it by one
// chunk.
constexpr size_t kPauseAbove = 256 * 1024;
constexpr int kWaitSliceMs = 50;

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The host is pasted into the URL, so characters that would start another URL part, such as "/",
// "@" or "?", must be refused. Brackets mark an IPv6 literal such as "[::1]", whose inside may
// hold only hex digits, colons and dots.
bool IsValidHost(const std::string& host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (size_t i = 1; i + 1 < host.size(); ++i) {
            char c = host[i];
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
        }
        return true;
    }
    for (char c : host)
        if (!IsHostChar(c)) return false;
    return true;
}

// "%" and "?" are kept, so an object that is already escaped or carries a query passes unchanged.
// "#" is escaped because it would otherwise begin a fragment, which is not sent to the server.
bool KeepInPath(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::strchr("\"#<>\\^`{|}", c) == nullptr;
}

// Guarantees a leading slash: "a b" becomes "/a%20b".
std::string EscapePath(const std::string& object) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = object.empty() || object.front() != '/' ? "/" : "";
    for (unsigned char c : object) {
        if (KeepInPath(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// no_proxy of the environment plus loopback, which never goes through a proxy.
std::string NoProxyList() {
    std::string list = "localhost,127.0.0.0/8,::1";
    const char* env = std::getenv("no_proxy");
    // The upper-case name is consulted only when the lower-case one is unset, not when it is set
    // but empty.
    if (!env) env = std::getenv("NO_PROXY");
    if (env && *env) list += std::string(",") + env;
    return list;
}

// Takes the text before the first colon, or the whole line without one: "Content-Length : 5" gives
// "content-length".
std::string LowerName(std::string_view line) {
    std::string name(line.substr(0, line.find(':')));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
}  // namespace

CHttpFile::CHttpFile(HttpSettings settings, std::string verb, std::string object)
    : m_settings(std::move(settings)), m_verb(std::move(verb)), m_object(std::move(object)) {}

CHttpFile::~CHttpFile() { Close(); }

BOOL CHttpFile::AddRequestHeaders(std::wstring_view header, DWORD flags) {
    std::string line = text::ToUtf8(header);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t colon = line.find(':');
    // Line ends at the tail were stripped above; one left inside would split the entry into two
    // header lines.
    if (colon == 0 || colon == std::string::npos || line.find_first_of("\r\n") != std::string::npos) return FALSE;
    // The newline on both sides makes the search match whole names only: "\nhost\n" is not found
    // in "\nx-host\n".
    std::string key = "\n" + LowerName(line) + "\n";
    if ((flags & HTTP_ADDREQ_FLAG_ADD_IF_NEW) && m_headerNames.find(key) != std::string::npos) return TRUE;
    m_headerNames += key;
    m_headerList = curl_slist_append(m_headerList, line.c_str());
    return TRUE;
}

std::string CHttpFile::BuildUrl() const {
    if (!IsValidHost(m_settings.host))
        throw CInternetException(ERROR_INTERNET_INVALID_URL, "invalid host name \"" + m_settings.host + "\"");
    return std::string(m_settings.secure ? "https://" : "http://") + m_settings.host + ":" +
           std::to_string(m_settings.port) + EscapePath(m_object);
}

void CHttpFile::SendRequest() {
    // A live handle marks the request as sent, even if sending it failed.
    if (m_easy) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "request already sent");
    std::string url = BuildUrl();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    // Whichever handle was created is released by Close, so the throw leaks nothing.
    if (!m_easy || !m_multi) throw CInternetException(ERROR_INTERNET_OUT_OF_HANDLES, "out of handles");
    curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.caFile.empty()) curl_easy_setopt(m_easy, CURLOPT_CAINFO, m_settings.caFile.c_str());
    curl_easy_setopt(m_easy, CURLOPT_NOPROXY, NoProxyList().c_str());
    if (!m_settings.agent.empty()) curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_settings.agent.c_str());
    if (m_settings.connectTimeoutMs)
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeoutMs));
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_settings.lowSpeedBytes));
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.lowSpeedSeconds));
    // NOBODY tells curl not to wait for a body, which a HEAD response lacks even when it states a
    // length. CUSTOMREQUEST replaces only the method word.
    if (m_verb == "HEAD") curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    else if (m_verb != "GET") curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_verb.c_str());
    // Unlike string options, the list is not copied by curl, so it has to live until the handle is
    // cleaned up.
    if (m_headerList) curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CHttpFile::OnHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CHttpFile::OnBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(m_multi, m_easy);
    while (!m_headersDone && !m_done) {
        if (AbortRequested()) throw CInternetException(ERROR_INTERNET_OPERATION_CANCELLED, "request cancelled");
        Step();
    }
    // The transfer ended before a final header block: a curl error is reported first, and a clean
    // end without headers gets its own error.
    if (!m_headersDone) {
        ThrowIfFailed();
        throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE, "no response headers");
    }
}

size_t CHttpFile::OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* f = static_cast<CHttpFile*>(self);
    std::string_view line(data, size * n);
    // A status line opens a new block, so the headers of an interim response are dropped.
    if (line.substr(0, 5) == "HTTP/") f->m_rawHeaders.clear();
    f->m_rawHeaders.append(line);
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(f->m_easy, CURLINFO_RESPONSE_CODE, &code);
        // Codes below 200 are interim: after "100 Continue" the wait goes on until the block of
        // the final response ends.
        if (code >= 200) {
            f->m_status = static_cast<DWORD>(code);
            f->m_headersDone = true;
        }
    }
    return size * n;
}

size_t CHttpFile::OnBody(char* data, size_t size, size_t n, void* self) {
    auto* f = static_cast<CHttpFile*>(self);
    // The pause code consumes nothing; curl keeps this chunk and delivers it again once Read
    // resumes the transfer.
    if (f->m_body.size() - f->m_bodyPos > kPauseAbove) {
        f->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    f->m_body.append(data, size * n);
    return size * n;
}

// Lets curl do what it can without blocking, collects the result if the transfer ended, and
// otherwise waits for socket activity. The wait is capped so that the callers' loops get back to
// their abort check.
void CHttpFile::Step() {
    int running = 0;
    curl_multi_perform(m_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
            m_done = true;
            m_result = msg->data.result;
        }
    }
    if (!m_done) curl_multi_poll(m_multi, nullptr, 0, kWaitSliceMs, nullptr);
}

void CHttpFile::ThrowIfFailed() const {
    if (m_result != CURLE_OK) throw CInternetException::FromCurl(m_result, m_errorText);
}

std::wstring CHttpFile::QueryInfoRawHeaders() const { return text::FromLatin1(m_rawHeaders); }

std::optional<std::uint64_t> CHttpFile::QueryInfoContentLength() const { return ContentLengthOf(m_rawHeaders); }

std::optional<std::uint64_t> CHttpFile::ContentLengthOf(std::string_view rawHeaders) {
    size_t pos = 0;
    while (pos < rawHeaders.size()) {
        size_t end = rawHeaders.find('\n', pos);
        if (end == std::string_view::npos) end = rawHeaders.size();
        std::string_view line = rawHeaders.substr(pos, end - pos);
        pos = end + 1;
        // The first match wins. For "Content-Length: 42" the number parser skips the blank and
        // stops at the CR, giving 42.
        if (line.find(':') == std::string_view::npos || LowerName(line) != "content-length") continue;
        std::string value(line.substr(line.find(':') + 1));
        return std::strtoull(value.c_str(), nullptr, 10);
    }
    return std::nullopt;
}

UINT CHttpFile::Read(void* buffer, UINT count) {
    if (!m_easy) return 0;
    auto* out = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        if (m_bodyPos < m_body.size()) {
            size_t k = std::min<size_t>(count - total, m_body.size() - m_bodyPos);
            std::memcpy(out + total, m_body.data() + m_bodyPos, k);
            m_bodyPos += k;
            total += static_cast<UINT>(k);
            // Consumed bytes are dropped only once the buffer is used up, which avoids shifting
            // the rest on each small read.
            if (m_bodyPos == m_body.size()) {
                m_body.clear();
                m_bodyPos = 0;
            }
            if (m_paused) {
                // Cleared before resuming, because curl may call OnBody from within the unpause
                // call and that may set the flag again.
                m_paused = false;
                curl_easy_pause(m_easy, CURLPAUSE_CONT);
            }
            continue;
        }
        if (m_done) {
            // What arrived before a failure is handed out first; the next read reports it.
            if (total == 0) ThrowIfFailed();
            break;
        }
        if (AbortRequested()) break;
        Step();
    }
    return total;
}

// The easy handle must leave the multi handle before either is cleaned up, and the header list
// goes last because the easy handle refers to it. The null pointers let the destructor call this
// again without effect.
void CHttpFile::Close() {
    if (m_multi && m_easy) curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy) curl_easy_cleanup(m_easy);
    if (m_multi) curl_multi_cleanup(m_multi);
    if (m_headerList) curl_slist_free_all(m_headerList);
    m_easy = nullptr;
    m_multi = nullptr;
    m_headerList = nullptr;
}
