#pragma once
// Drives the real main window of an end-to-end test from inside its own loop: steps that each wait
// for their condition and then act, and the rows found by their model text.
#include "mainwnd/CTULExecDlg.h"
#include "mainwnd/DeviceCells.h"

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2ewnd {

inline std::uint64_t RealMillis() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Steps run one after another from the window's own loop: each waits for its condition, then acts.
class Driver {
public:
    struct Step {
        const char* name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Driver(CTULExecDlg& dlg, std::vector<Step> steps, std::uint64_t deadlineMs = 240000) : m_dlg(dlg), m_steps(std::move(steps)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(50);
        m_deadline = RealMillis() + deadlineMs;
    }
    std::string failed;

private:
    void Poll() {
        if (m_next >= m_steps.size()) return;
        if (RealMillis() > m_deadline) {
            failed = m_steps[m_next].name;
            m_next = m_steps.size();
            m_dlg.PostMessage(WM_CLOSE, 0, 0);
            return;
        }
        if (!m_steps[m_next].ready()) return;
        Step& s = m_steps[m_next++];
        if (s.act) s.act();
    }
    CTULExecDlg& m_dlg;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    std::uint64_t m_deadline;
};

inline int RowOf(CTULExecDlg& dlg, const std::wstring& model) {
    CMainListCtrl& list = dlg.DeviceList();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (list.GetCellText(row, COL_MODEL).str() == model) return row;
    return -1;
}

} // namespace e2ewnd
