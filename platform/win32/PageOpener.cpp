#include "platform/win32/PageOpener.h"

#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace shell {
namespace {

std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

PageOpener& OpenerSlot() {
    static PageOpener opener;
    return opener;
}

bool IsWebAddress(std::wstring_view address) {
    const std::string a = text::ToUtf8(address);
    const size_t scheme = a.rfind("http://", 0) == 0 ? 7 : a.rfind("https://", 0) == 0 ? 8 : 0;
    if (scheme == 0 || a.size() == scheme) return false;
    for (unsigned char c : a)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

bool StartXdgOpen(std::wstring_view address) {
    std::string program = "/usr/bin/xdg-open", arg = text::ToUtf8(address);
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

} // namespace

bool OpenPage(std::wstring_view address) {
    if (!IsWebAddress(address)) {
        platformlog::Write(0, L"page not opened: not an http(s) address");
        return false;
    }
    PageOpener opener;
    {
        std::lock_guard<std::mutex> guard(OpenerLock());
        opener = OpenerSlot();
    }
    return opener ? opener(address) : StartXdgOpen(address);
}

void SetPageOpener(PageOpener opener) {
    std::lock_guard<std::mutex> guard(OpenerLock());
    OpenerSlot() = std::move(opener);
}

} // namespace shell
