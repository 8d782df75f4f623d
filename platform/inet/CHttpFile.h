#pragma once
// One HTTP request and its response, read as a stream. Runs on the calling thread; the
// transfer is driven only while a call of this class waits.
#include "platform/inet/CInternetException.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
inline constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;

struct HttpSettings {
    std::string host;
    WORD port = 80;
    bool secure = false;
    std::string agent;
    std::string caFile;              // empty: the system's CA bundle
    DWORD connectTimeoutMs = 0;      // 0: the library's default
    DWORD lowSpeedBytes = 1;         // a transfer slower than this ...
    DWORD lowSpeedSeconds = 60;      // ... for this long fails with a time-out
};

class CHttpFile {
public:
    CHttpFile(HttpSettings settings, std::string verb, std::string object);
    ~CHttpFile();
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    // One "Name: value" line. With HTTP_ADDREQ_FLAG_ADD_IF_NEW a header of the same name already
    // added stays. FALSE for a malformed line (no colon, CR or LF inside).
    BOOL AddRequestHeaders(std::wstring_view header, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    // Sends the request and waits for the response headers. Throws CInternetException.
    void SendRequest();
    DWORD QueryInfoStatusCode() const { return m_status; }
    // Status line and header lines of the final response, each ending in CR LF, then CR LF.
    std::wstring QueryInfoRawHeaders() const;
    // The Content-Length header as a decimal number; nothing when the header is absent.
    std::optional<std::uint64_t> QueryInfoContentLength() const;
    // The same taken from raw header lines.
    static std::optional<std::uint64_t> ContentLengthOf(std::string_view rawHeaders);
    // Reads count body bytes, fewer only at the end of the body or when the abort check asked
    // to stop (IsEndOfBody() then false). Throws CInternetException when the transfer fails,
    // including a body that ends before its Content-Length.
    UINT Read(void* buffer, UINT count);
    bool IsEndOfBody() const { return m_done && m_bodyPos == m_body.size(); }
    // Asked about every 50 ms while a call waits; true ends the wait.
    void SetAbortCheck(std::function<bool()> check) { m_abort = std::move(check); }
    void Close();

private:
    static size_t OnHeader(char* data, size_t size, size_t n, void* self);
    static size_t OnBody(char* data, size_t size, size_t n, void* self);
    std::string BuildUrl() const;
    void Step();
    void ThrowIfFailed() const;
    bool AbortRequested() const { return m_abort && m_abort(); }

    HttpSettings m_settings;
    std::string m_verb, m_object;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headerList = nullptr;
    std::string m_headerNames;  // "\nname\n" per added header, lower case
    char m_errorText[CURL_ERROR_SIZE] = {};
    std::string m_rawHeaders;
    bool m_headersDone = false;
    bool m_done = false;
    bool m_paused = false;
    CURLcode m_result = CURLE_OK;
    DWORD m_status = 0;
    std::string m_body;
    size_t m_bodyPos = 0;
    std::function<bool()> m_abort;
};
