#pragma once
// One HTTP(S) server of a session; opens requests on it.
#include "platform/inet/CHttpFile.h"

#include <memory>
#include <string>

class CHttpConnection {
public:
    explicit CHttpConnection(HttpSettings settings) : m_settings(std::move(settings)) {}

    // verb "GET" or "HEAD"; flags INTERNET_FLAG_SECURE asks for TLS as the connection's flag does.
    std::unique_ptr<CHttpFile> OpenRequest(const std::wstring& verb, const std::wstring& object,
                                           DWORD flags) const;
    void Close() {}

private:
    HttpSettings m_settings;
};
