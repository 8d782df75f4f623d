#pragma once
// Helpers of the window tests: the Qt application, acting on the modal box that opens next,
// screenshots as test artefacts and pixel reads.
#include <QColor>
#include <QImage>
#include <QWidget>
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

} // namespace guitest
