/*
 * Writes a temporary site configuration, points TUL_CONFIG at it and records opened pages; the
 * destructor takes these back.
 */
#include "tests/gui/PageRecorder.h"

#include "core/base/ovSiteConfig.h"
#include "platform/win32/PageOpener.h"
#include "tests/fixtures/site/SiteFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace guitest {

PageRecorder::PageRecorder(const std::string& links, bool result)
    : m_conf("/tmp/tul_pages_" + std::to_string(::getpid()) + ".conf") {
    testsite::Write(m_conf, "[Links]\n" + links + "\n");
    setenv("TUL_CONFIG", m_conf.c_str(), 1);
    // The file and the variable have to be in place first, since this reads them.
    ovSiteConfig::Reload();
    shell::SetPageOpener([this, result](std::wstring_view page) {
        opened.emplace_back(page);
        return result;
    });
}

PageRecorder::~PageRecorder() {
    // The opener captures this, so it must not outlive the recorder.
    shell::SetPageOpener(nullptr);
    unsetenv("TUL_CONFIG");
    ovSiteConfig::Reload();
    std::remove(m_conf.c_str());
}

} // namespace guitest
