/*
 * Performs one HEAD or GET per call and reduces the answer to an entity tag. A GET body goes to a
 * temporary file beside the target and replaces it only when whole, so a broken transfer leaves
 * the old file in use. Network exceptions are caught in the two public fetch methods, logged and
 * returned as an empty result.
 */
#include "app/HttpEntity.h"

#include "core/base/ovSiteConfig.h"
#include "core/runtime/ovAppCore.h"
#include "platform/inet/CInternetSession.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>
#include <memory>

namespace {
constexpr DWORD kConnectTimeoutMs = 10000;
constexpr UINT kReadChunk = 260;
// Far above any real list: a host that sends more is refused before it fills the disk.
constexpr std::uint64_t kMaxBodyBytes = 16u << 20;

// Owns the session, connection and request of one call. The destructor closes them from the inside
// out, before the members themselves are destroyed, since each was opened from the one above it.
struct Exchange {
    CInternetSession session{L"TUL", ovSiteConfig::Get().CaFile()};
    std::unique_ptr<CHttpConnection> connection;
    std::unique_ptr<CHttpFile> file;

    Exchange(const std::wstring& host, const std::wstring& path, int secure, const wchar_t* verb) {
        session.SetConnectTimeout(kConnectTimeoutMs);
        // Only the value 1 selects TLS and its port; any other value means plain HTTP.
        const bool tls = secure == 1;
        connection = session.GetHttpConnection(host, tls ? INTERNET_FLAG_SECURE : 0,
                                               tls ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        file = connection->OpenRequest(verb, path, tls ? INTERNET_FLAG_SECURE : INTERNET_FLAG_EXISTING_CONNECT);
    }
    ~Exchange() {
        file->Close();
        connection->Close();
        session.Close();
    }
};

std::string Narrow(const std::wstring& path) { return text::ToUtf8(path); }

// Copies the body into out; false when it ended before its announced length or is too large.
bool CopyBody(CHttpFile& file, std::FILE* out) {
    std::optional<std::uint64_t> length = file.QueryInfoContentLength();
    // An announced length over the limit is refused before a byte is read. A body without a length
    // is caught by the running count in the loop.
    if (length && *length > kMaxBodyBytes) return false;
    std::uint64_t written = 0;
    char buffer[kReadChunk];
    for (;;) {
        UINT want = kReadChunk;
        if (length) {
            if (written >= *length) return true;
            // Does not ask for more than is left: a length of 600 is read in pieces of at most
            // 260, 260 and 80 bytes.
            want = static_cast<UINT>(std::min<std::uint64_t>(*length - written, kReadChunk));
        }
        UINT got = file.Read(buffer, want);
        // No more data is a proper end only when no length was announced; with a length, getting
        // here means that bytes are still due.
        if (got == 0) return !length;
        if (written + got > kMaxBodyBytes) return false;
        if (std::fwrite(buffer, 1, got, out) != got) return false;
        written += got;
    }
}

bool WriteAndReplace(CHttpFile& file, const std::wstring& target) {
    const std::string finalPath = Narrow(target);
    const std::string tempPath = finalPath + ".download";
    std::FILE* out = std::fopen(tempPath.c_str(), "wb");
    if (!out) {
        TulLog(0, L"GetEntity cannot create %s", text::FromUtf8(tempPath));
        return false;
    }
    bool complete = false;
    try {
        complete = CopyBody(file, out);
    } catch (...) {
        // The temporary file is closed and removed before the exception travels on to GetEntity,
        // which logs it.
        std::fclose(out);
        std::remove(tempPath.c_str());
        throw;
    }
    // On disk before it takes the old list's place.
    complete = atomicfile::CloseSynced(out) && complete;
    // The close has already run even for a body that fell short, so the stream is released either
    // way; the rename needs both to have succeeded.
    if (complete) complete = atomicfile::RenameSynced(tempPath, finalPath);
    if (!complete) {
        TulLog(0, L"GetEntity incomplete body, %s kept as it was", target);
        std::remove(tempPath.c_str());
        return false;
    }
    return true;
}
}  // namespace

// Cuts by position, relying on a quoted value and a CR before the line feed. For "abc" with its
// quotes and CR, p is at the opening quote and q six further on; starting at p + 1 and taking q -
// p - 3 = 3 characters gives abc.
std::wstring HttpEntity::CutEntityTag(std::wstring_view raw) {
    static constexpr std::wstring_view kName = L"ETag: ";
    size_t found = raw.find(kName);
    if (found == std::wstring_view::npos) return {};
    size_t p = found + kName.size();
    size_t q = raw.find(L'\n', p);
    if (q == std::wstring_view::npos) q = raw.size();
    // Two quotes and a CR are three characters and hold no tag. The test also keeps the unsigned q
    // - p - 3 from wrapping round to a huge count.
    if (q < p + 4) return {};
    return std::wstring(raw.substr(p + 1, q - p - 3));
}

std::wstring HttpEntity::QueryEntityTag(const std::wstring& host, const std::wstring& path, int secure,
                                        const std::wstring& knownTag) {
    if (host.empty() || path.empty()) return {};
    try {
        Exchange x(host, path, secure, L"HEAD");
        // The quotes are put back here because CutEntityTag removed them.
        if (!knownTag.empty())
            x.file->AddRequestHeaders(L"If-None-Match: \"" + knownTag + L"\"", HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        TulLog(2, L"QueryEntityTag SendRequest to = %s", host);
        x.file->SendRequest();
        DWORD status = x.file->QueryInfoStatusCode();
        if (status == 200) return CutEntityTag(x.file->QueryInfoRawHeaders());
        if (status == 304) return knownTag;
        return {};
    } catch (const CInternetException& e) {
        TulLog(0, L"open protocol %d connection to %s failed, exception = %s.", secure, host, e.GetErrorMessage());
        return {};
    }
}

std::optional<std::wstring> HttpEntity::GetEntity(const std::wstring& host, const std::wstring& path, int secure,
                                                  const std::wstring& target) {
    try {
        Exchange x(host, path, secure, L"GET");
        TulLog(2, L"GetEntity SendRequest to = %s", host);
        x.file->SendRequest();
        if (x.file->QueryInfoStatusCode() != 200) return std::nullopt;
        std::wstring tag = CutEntityTag(x.file->QueryInfoRawHeaders());
        // The tag is returned only once the file is in place, so a caller that stores it does not
        // record a list it failed to receive.
        if (!WriteAndReplace(*x.file, target)) return std::nullopt;
        return tag;
    } catch (const CInternetException& e) {
        TulLog(0, L"%s", e.GetErrorMessage());
        return std::nullopt;
    }
}
