/*
 * Maps libcurl result codes to WinINet error numbers, so HTTP and FTP failures share one set of
 * numbers. FromCurl builds a whole exception from a code, while ErrorFromCurl gives the number
 * alone to code that reports errors without throwing.
 */
#include "platform/inet/CInternetException.h"

#include "platform/win32/TextCodec.h"

CInternetException::CInternetException(DWORD error, const std::string& text)
    : std::runtime_error(text), m_dwError(error) {}

DWORD CInternetException::ErrorFromCurl(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    // In these cases the connection ended or broke before a complete reply had arrived.
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_LOGIN_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_INTERNET_DECODING_FAILED;
    case CURLE_OUT_OF_MEMORY: return ERROR_INTERNET_OUT_OF_HANDLES;
    // CURLE_OK lands here too, so callers must test for success before asking for a number.
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

CInternetException CInternetException::FromCurl(CURLcode code, const char* detail) {
    // Curl may leave its error buffer empty; the generic text for the code then stands in.
    std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    return CInternetException(ErrorFromCurl(code), text);
}

std::wstring CInternetException::GetErrorMessage(size_t maxChars) const {
    std::wstring text = text::FromUtf8(what());
    // One place is kept for a terminator: 260 allows 259 characters. 0 means no limit.
    if (maxChars > 0 && text.size() >= maxChars) text.resize(maxChars - 1);
    return text;
}
