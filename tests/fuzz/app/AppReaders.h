#pragma once
// What the fuzzers of the application's readers of outside files do with one input, shared with
// the replay of their seed corpora in the unit tests.
#include "app/CLangHelper.h"
#include "app/FwCatalogParser.h"
#include "app/HttpEntity.h"
#include "platform/inet/CHttpFile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzapp {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A data folder of this process ($XDG_DATA_HOME) for the readers that take a file, removed
// when the process ends.
inline const std::string& WorkFolder() {
    static const std::string folder = [] {
        char tmpl[] = "/tmp/tul-fuzz-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        std::string f = made ? made : "/nonexistent";
        ::setenv("XDG_DATA_HOME", f.c_str(), 1);
        return f;
    }();
    // Registered after the folder's name exists, so it runs before that name is destroyed.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(WorkFolder()); }) == 0;
    (void)removedAtExit;
    return folder;
}

// One language file loaded as at start-up, and every text of it looked up.
inline void LanguageFile(const std::uint8_t* data, std::size_t size) {
    const std::string path = WorkFolder() + "/input.cfg";
    if (!atomicfile::Replace(path, Bytes(data, size))) return;
    CLangHelper lang([] { return std::wstring(L"en-US"); });
    lang.LoadFile(text::FromUtf8(path));
    POSITION pos = lang.GetHeadPosition();
    if (const CStringList* loaded = lang.GetNext(pos)) {
        lang.Select(loaded->ElementAt(0).str());
        for (UINT id = 7000; id <= 7280; ++id) lang.GetString(id);
        lang.FormatString(7243, 42);
        lang.FormatMessageString(7082, L"a", L"b");
    }
}

inline void Catalogue(const std::uint8_t* data, std::size_t size) {
    const std::string path = WorkFolder() + "/firmware.xml";
    if (!atomicfile::Replace(path, Bytes(data, size))) return;
    std::unique_ptr<OVDEVICES> record;
    FwCatalogParser::Parse(text::FromUtf8(path), record);
}

// Raw response headers: the entity tag cut and the Content-Length read from them.
inline void ResponseHeaders(const std::uint8_t* data, std::size_t size) {
    const std::wstring tag = HttpEntity::CutEntityTag(text::FromLatin1(Bytes(data, size)));
    if (tag.size() > size) std::abort();
    CHttpFile::ContentLengthOf(Bytes(data, size));
}

} // namespace fuzzapp
