#pragma once
// A small INI reader: [Section], key=value, '#' or ';' comments. Sections and keys match
// without regard to case; the order of sections is kept.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace odpsim {

class IniFile {
public:
    struct Section {
        std::string name;                          // as written
        std::map<std::string, std::string> values; // keys in lower case
    };

    // False when the file cannot be read; error then says why.
    bool Load(const std::string& path, std::string* error);
    void Parse(const std::string& text);

    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    const std::vector<Section>& Sections() const { return m_sections; }

private:
    std::vector<Section> m_sections;
};

std::string ToLower(std::string s);
std::string Trim(const std::string& s);

} // namespace odpsim
