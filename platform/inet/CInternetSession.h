#pragma once
// An internet session: the settings every connection made from it shares (agent, connect
// time-out, CA file). HTTP/1.1 only, certificate checks on, no proxy for loopback.
#include "platform/inet/CHttpConnection.h"

#include <memory>
#include <string>

using INTERNET_PORT = WORD;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

class CInternetSession {
public:
    // agent: the User-Agent text; caFile: the CA bundle that certificates are checked against,
    // empty for the system's.
    explicit CInternetSession(std::wstring agent = L"TUL", const std::wstring& caFile = L"");

    void SetConnectTimeout(DWORD ms) { m_settings.connectTimeoutMs = ms; }
    std::unique_ptr<CHttpConnection> GetHttpConnection(const std::wstring& host, DWORD flags,
                                                      INTERNET_PORT port) const;
    void Close() {}

private:
    HttpSettings m_settings;
};
