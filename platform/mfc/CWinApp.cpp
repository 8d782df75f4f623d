/*
 * Holds the application pointer and runs the program from UI set-up to exit code. AfxGetApp
 * returns the object constructed last.
 */
#include "platform/mfc/CWinApp.h"

#include "platform/mfc/AfxUi.h"
#include "res/ResourceTable.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace {
CWinApp* g_app = nullptr;
}

CWinApp::CWinApp(const wchar_t* appName) : m_pszAppName(appName ? appName : L"TUL") { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

void CWinApp::DoWaitCursor(int code) { AfxDoWaitCursor(code); }

int CWinApp::Run(int argc, char** argv) {
    m_argc = argc;
    m_argv.assign(argv, argv + argc);
    // Added before data() is taken, since growing the vector may move its storage.
    m_argv.push_back(nullptr);
    AfxInitUi(m_argc, m_argv.data());
    std::string_view icon = res::FindPng(3043);
    // A pixmap needs the Qt application, so this follows AfxInitUi.
    QPixmap pixmap;
    if (!icon.empty() && pixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()), static_cast<uint>(icon.size()), "PNG"))
        QApplication::setWindowIcon(QIcon(pixmap));
    if (InitInstance()) QApplication::exec();
    return ExitInstance();
}
