#pragma once
// What the window's end-to-end tests share: the run folder (the test process in a private
// network namespace, the site file, the program's folders and registry), the steps that drive
// the window from its own loop, the real clock and the process's threads.
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CTULExecDlg;

namespace e2ewnd {

struct RunFolder {
    bool ok = false;  // false without the rights for a namespace
    std::filesystem::path dir;
    std::string conf;  // the site file
};
// The site file holds the common values ([ODP], [Security], [Poller]) and then `extra`.
RunFolder PrepareRun(const std::string& extra = "");
// Removes the folder, unless TUL_E2E_KEEP asks to keep it.
void RemoveRun(const RunFolder& run);

std::uint64_t RealMillis();
// The process's threads by name, without Qt's own worker pool (its threads scale images and
// expire by themselves).
std::multiset<std::string> Threads();

// Steps run one after another from the window's own loop: each waits for its condition, then
// acts. A step not ready within the time limit closes the window and names itself in `failed`.
class Driver {
public:
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Driver(CTULExecDlg& dlg, std::vector<Step> steps);
    std::string failed;

private:
    void Poll();
    CTULExecDlg& m_dlg;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    std::uint64_t m_deadline;
};

} // namespace e2ewnd
