#pragma once
// Helpers of the window tests: the Qt application, acting on the modal box that opens next,
// screenshots as test artefacts and pixel reads.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

namespace guitest {

// Creates the application once (offscreen unless the test chose a platform).
void EnsureApp();
// Runs act on the next modal dialog as soon as it is shown (from inside its modal loop).
void WhenModal(std::function<void(QWidget*)> act);
// The window's picture, saved as <name>.png in $TUL_TEST_ARTIFACTS.
QImage Shot(QWidget* window, const std::string& name);
QColor Pixel(const QImage& image, int x, int y);
// Waits (processing events) until done() holds; false after about five seconds of event rounds.
bool WaitFor(const std::function<bool()>& done);

// Acts on modal dialogs as they come, also nested ones: each step waits until the active modal
// window is the dialog of its template id and then runs its action from the event loop. A modal
// window that no step takes for about ten seconds is closed, and the script counts as failed.
class ModalScript {
public:
    using Action = std::function<void(QWidget*)>;
    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& Then(unsigned templateId, Action act);
    // Every step ran and nothing was closed for want of one.
    bool Done() const { return m_steps.empty() && !m_bStuck; }
    size_t Left() const { return m_steps.size(); }

private:
    struct Step {
        unsigned templateId;
        Action act;
    };
    void Poll();

    std::deque<Step> m_steps;
    QObject* m_pTimer;
    int m_nIdle = 0;
    bool m_bStuck = false;
    bool m_bPending = false;
};

} // namespace guitest
