/*
 * Starts the application for window tests and lets a test act on modal windows while the call that
 * opened them is still blocked. Qt timers poll for the active modal window: WhenModal serves a
 * single action, ModalScript a queue of them matched by dialog template. The application has to
 * exist before either is used, because their timers belong to qApp.
 */
#include "tests/gui/GuiSupport.h"

#include "platform/mfc/AfxUi.h"
#include "platform/mfc/CDialog.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

namespace guitest {

void EnsureApp() {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv for its whole life, so these cannot be plain
    // locals.
    static int argc = 1;
    static char name[] = "tul_gui_test";
    static char* argv[] = {name, nullptr};
    AfxInitUi(argc, argv);
}

void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        // Stopped before act runs, since act may enter another event loop in which a further
        // timeout would call it again.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start(5);
}

QImage Shot(QWidget* window, const std::string& name) {
    QImage img = window->grab().toImage();
    const char* dir = std::getenv("TUL_TEST_ARTIFACTS");
    if (dir && *dir) {
        QDir().mkpath(QString::fromUtf8(dir));
        img.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
    }
    return img;
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

ModalScript::ModalScript() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
    timer->start(5);
    m_pTimer = timer;
}

// The timer is also the context object of a queued action, so deleting it drops that action before
// it can touch a destroyed script.
ModalScript::~ModalScript() { delete m_pTimer; }

ModalScript& ModalScript::Then(unsigned templateId, Action act) {
    m_steps.push_back({templateId, std::move(act)});
    return *this;
}

void ModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (m_bPending || !modal || !modal->isVisible()) return;
    auto* dlg = dynamic_cast<CDialog*>(CWnd::FromWidget(modal));
    if (!m_steps.empty() && dlg && dlg->GetTemplateId() == m_steps.front().templateId) {
        m_nIdle = 0;
        Action act = std::move(m_steps.front().act);
        m_steps.pop_front();
        // Run from the event loop, not from this timer: the action may open a modal window.
        QPointer<QWidget> target(modal);
        m_bPending = true;
        QTimer::singleShot(0, m_pTimer, [this, target, act] {
            // Cleared before the action starts, so polling goes on for a dialog that the action
            // itself opens.
            m_bPending = false;
            if (target) act(target);
        });
        return;
    }
    if (++m_nIdle > 2000) {
        m_bStuck = true;
        m_nIdle = 0;
        modal->close();
    }
}

} // namespace guitest
