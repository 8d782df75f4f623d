#pragma once
// A failed internet operation: its internet error number (12002 time-out, 12007 name not
// resolved, ...) and a text for the log.
#include "platform/win32/WinTypes.h"

#include <curl/curl.h>

#include <stdexcept>
#include <string>

inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_LOGIN_FAILURE = 12015;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_INTERNET_DECODING_FAILED = 12175;

class CInternetException : public std::runtime_error {
public:
    CInternetException(DWORD error, const std::string& text);
    // The internet error number for a failed curl operation, with curl's detail text.
    static CInternetException FromCurl(CURLcode code, const char* detail);
    static DWORD ErrorFromCurl(CURLcode code);

    DWORD m_dwError;
    // The message, cut to maxChars - 1 characters as the class library's buffer does.
    std::wstring GetErrorMessage(size_t maxChars = 260) const;
};
