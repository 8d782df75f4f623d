/*
 * Gives a test its own temporary data folder, which XDG_DATA_HOME names from constructor to
 * destructor, so language files can be written there before Load makes a CLangHelper.
 */
#include "tests/gui/LangFolder.h"

#include "platform/win32/TextCodec.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace guitest {

namespace fs = std::filesystem;

LangFolder::LangFolder() {
    // Process id and serial keep folders apart between processes and between objects; a leftover
    // of the same name is removed.
    static std::atomic<int> serial{0};
    m_root = fs::temp_directory_path() / ("tul_langs_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    // Must come before LanguageFolder() is called, so the path can follow it.
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    m_language = fs::path(text::ToUtf8(CLangHelper::LanguageFolder()));
    fs::create_directories(m_language);
}

LangFolder::~LangFolder() {
    unsetenv("XDG_DATA_HOME");
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

// FF FE is the little-endian UTF-16 byte order mark.
std::string LangFolder::Utf16File(const std::wstring& text) { return std::string("\xFF\xFE") + text::ToUtf16Le(text); }

void LangFolder::Install(const std::string& file, const std::wstring& text) const {
    std::ofstream(m_language / file, std::ios::binary) << Utf16File(text);
}

void LangFolder::Write(const std::string& relPath, const std::string& bytes) const {
    fs::create_directories((m_root / relPath).parent_path());
    std::ofstream(m_root / relPath, std::ios::binary) << bytes;
}

std::wstring LangFolder::Path(const std::string& relPath) const { return text::FromUtf8((m_root / relPath).string()); }

std::unique_ptr<CLangHelper> LangFolder::Load(const std::wstring& section) const {
    return std::make_unique<CLangHelper>([section] { return section; });
}

} // namespace guitest
