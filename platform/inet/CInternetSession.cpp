/*
 * Keeps the common settings and copies them into each connection, so a later change of the
 * time-out reaches only connections made afterwards.
 */
#include "platform/inet/CInternetSession.h"

#include "platform/win32/TextCodec.h"

#include <curl/curl.h>

namespace {
void InitCurlOnce() {
    // The static runs the initialisation on the first call only, even when several threads create
    // sessions at once.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}
}  // namespace

CInternetSession::CInternetSession(std::wstring agent, const std::wstring& caFile) {
    InitCurlOnce();
    m_settings.agent = text::ToUtf8(agent);
    m_settings.caFile = text::ToUtf8(caFile);
}

std::unique_ptr<CHttpConnection> CInternetSession::GetHttpConnection(const std::wstring& host, DWORD flags,
                                                                    INTERNET_PORT port) const {
    HttpSettings s = m_settings;
    s.host = text::ToUtf8(host);
    s.port = port;
    s.secure = (flags & INTERNET_FLAG_SECURE) != 0;
    return std::make_unique<CHttpConnection>(std::move(s));
}
