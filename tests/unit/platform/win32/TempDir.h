/*
 * Hands out paths below the folder and reads and writes whole files there as raw bytes.
 */
#pragma once
// A fresh folder for one test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
public:
    TempDir() {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string. On
        // failure the path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "tul-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form doesn't throw, which a destructor must not do.
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(const std::string& name = {}) const { return name.empty() ? m_path : m_path + "/" + name; }
    std::wstring WPath(const std::string& name = {}) const {
        std::string p = Path(name);
        return std::wstring(p.begin(), p.end());
    }
    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are handed over
        // before the test goes on.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};
