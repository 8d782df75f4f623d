#include "tests/gui/GuiSupport.h"

#include "platform/mfc/AfxUi.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

namespace guitest {

void EnsureApp() {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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

} // namespace guitest
