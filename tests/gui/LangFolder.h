#pragma once
// A data folder of the test's own ($XDG_DATA_HOME) with language files put in it, and the
// language table loaded from it. Removed with everything in it when the fixture goes.
#include "app/CLangHelper.h"

#include <filesystem>
#include <memory>
#include <string>

namespace guitest {

class LangFolder {
public:
    LangFolder();
    ~LangFolder();
    LangFolder(const LangFolder&) = delete;
    LangFolder& operator=(const LangFolder&) = delete;

    // A UTF-16 language file (FF FE, then the text) in the language folder.
    void Install(const std::string& file, const std::wstring& text) const;
    // Bytes as they stand at a path below the folder's root.
    void Write(const std::string& relPath, const std::string& bytes) const;
    static std::string Utf16File(const std::wstring& text);
    bool Installed(const std::string& file) const { return std::filesystem::exists(m_language / file); }
    std::wstring Path(const std::string& relPath) const;
    const std::filesystem::path& Root() const { return m_root; }
    // The language table with the section given as the saved `Section`.
    std::unique_ptr<CLangHelper> Load(const std::wstring& section) const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_language;
};

} // namespace guitest
