#include "core/base/ovSiteConfig.h"

#include "platform/win32/TextCodec.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_lock;
// Every configuration read stays alive: references handed out earlier never dangle.
std::vector<std::unique_ptr<ovSiteConfig>> g_configs;

std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == L' ' || s[b] == L'\t' || s[b] == L'\r')) ++b;
    while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t' || s[e - 1] == L'\r')) --e;
    return std::wstring(s.substr(b, e - b));
}

} // namespace

std::string ovSiteConfig::DefaultPath() {
    const char* env = std::getenv("TUL_CONFIG");
    return env && *env ? env : "/etc/tul/tul.conf";
}

const ovSiteConfig& ovSiteConfig::Get() {
    std::lock_guard lock(g_lock);
    if (g_configs.empty()) g_configs.push_back(std::make_unique<ovSiteConfig>(DefaultPath()));
    return *g_configs.back();
}

void ovSiteConfig::Reload() {
    std::lock_guard lock(g_lock);
    g_configs.push_back(std::make_unique<ovSiteConfig>(DefaultPath()));
}

ovSiteConfig::ovSiteConfig(const std::string& path) : m_path(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream buf;
    buf << in.rdbuf();
    std::string bytes = buf.str();
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    m_loaded = true;
    std::wstring section;
    std::wistringstream lines(text::FromUtf8(bytes));
    for (std::wstring raw; std::getline(lines, raw);) {
        std::wstring line = Trim(raw);
        if (line.empty() || line[0] == L'#' || line[0] == L';') continue;
        if (line.front() == L'[' && line.back() == L']') {
            section = Trim(std::wstring_view(line).substr(1, line.size() - 2));
            continue;
        }
        size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        m_entries.push_back({section, Trim(std::wstring_view(line).substr(0, eq)),
                             Trim(std::wstring_view(line).substr(eq + 1))});
    }
}

std::wstring ovSiteConfig::Value(std::wstring_view section, std::wstring_view key, std::wstring_view def) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (text::EqualsNoCase(it->section, section) && text::EqualsNoCase(it->key, key)) return it->value;
    return std::wstring(def);
}
