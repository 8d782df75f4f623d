#pragma once
// What the fuzzers of the application's readers of outside files do with one input, shared with
// the replay of their seed corpora in the unit tests.
#include "app/CLangHelper.h"
#include "app/FwCatalogParser.h"
#include "app/HttpEntity.h"
#include "platform/inet/CHttpFile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/TextCodec.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzapp {

using fuzzinput::Bytes;

// The data folder of the readers that take a file ($XDG_DATA_HOME).
inline const std::string& WorkFolder() {
    static const bool dataHome = ::setenv("XDG_DATA_HOME", fuzzinput::WorkFolder().c_str(), 1) == 0;
    (void)dataHome;
    return fuzzinput::WorkFolder();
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
