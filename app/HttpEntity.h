#pragma once
// Fetching one object from a web server with entity-tag revalidation: a HEAD for the tag, a
// GET for the body. Each call makes and releases its own session on the calling thread.
#include <optional>
#include <string>
#include <string_view>

class HttpEntity {
public:
    // The object's entity tag on 200, knownTag on 304, else empty (also on any failure, which
    // is logged). Sends "If-None-Match" only with a known tag. Empty host or path: no traffic.
    static std::wstring QueryEntityTag(const std::wstring& host, const std::wstring& path, int secure,
                                       const std::wstring& knownTag);
    // On 200 with a complete body, replaces target with the body and gives the response's
    // entity tag (empty without one). Otherwise nothing and the target stays as it was.
    static std::optional<std::wstring> GetEntity(const std::wstring& host, const std::wstring& path, int secure,
                                                 const std::wstring& target);
    // The tag of the first "ETag: " header of raw response headers, as the positional cut
    // takes it: for ETag: "abc" followed by CR LF, abc.
    static std::wstring CutEntityTag(std::wstring_view rawHeaders);
};
