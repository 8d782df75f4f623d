/*
 * Gives each request its own copy of the connection's settings; the flag can switch TLS on for
 * that request but never off.
 */
#include "platform/inet/CHttpConnection.h"

#include "platform/win32/TextCodec.h"

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(const std::wstring& verb, const std::wstring& object,
                                                        DWORD flags) const {
    HttpSettings s = m_settings;
    if (flags & INTERNET_FLAG_SECURE) s.secure = true;
    return std::make_unique<CHttpFile>(std::move(s), text::ToUtf8(verb), text::ToUtf8(object));
}
