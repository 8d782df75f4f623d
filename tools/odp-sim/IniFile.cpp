/*
 * Reads INI text into a list of sections, each with a name and a key map, and looks values up
 * without regard to letter case. Load strips the file down to text for Parse, which appends
 * sections in file order; Value searches them from the end. Loading a second file therefore adds
 * to the first and overrides it key by key.
 */
#include "tools/odp-sim/IniFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace odpsim {

std::string ToLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool IniFile::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    Parse(text);
    return true;
}

void IniFile::Parse(const std::string& text) {
    // The nameless section takes keys that stand before any header and keeps back() valid below.
    m_sections.push_back({"", {}});
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            m_sections.push_back({Trim(line.substr(1, line.size() - 2)), {}});
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Splits at the first "=", so "a = b=c" stores "b=c" under "a"; a repeated key in one
        // section keeps its last value.
        m_sections.back().values[ToLower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
}

std::optional<std::string> IniFile::Value(const std::string& section, const std::string& key) const {
    const std::string s = ToLower(section), k = ToLower(key);
    // When a section name repeats, the last one holding the key wins; one without it falls through
    // to earlier ones.
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        if (ToLower(it->name) != s) continue;
        auto v = it->values.find(k);
        if (v != it->values.end()) return v->second;
    }
    return std::nullopt;
}

} // namespace odpsim
