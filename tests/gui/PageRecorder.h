#pragma once
// A site configuration with the given [Links] lines for the test, and the pages the program
// opens recorded instead of opened. Both are undone when the recorder goes.
#include <string>
#include <vector>

namespace guitest {

class PageRecorder {
public:
    // links: the [Links] section's lines; result: what each open answers.
    explicit PageRecorder(const std::string& links, bool result = true);
    ~PageRecorder();
    PageRecorder(const PageRecorder&) = delete;
    PageRecorder& operator=(const PageRecorder&) = delete;

    std::vector<std::wstring> opened;

private:
    std::string m_conf;
};

} // namespace guitest
