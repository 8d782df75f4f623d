// The program's TFTP service: reads "tftpd32.ini" beside this program and becomes in.tftpd
// serving its "BaseDirectory" read-only on "LocalIP". Ends at once, with a message on stderr,
// when the settings or the rule file are not usable.
#include "tools/tftpd32_svc/TftpdCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string OwnFolder() {
    char path[4096] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    return p.substr(0, p.rfind('/'));
}

} // namespace

int main() {
    std::string folder = OwnFolder();
    std::string error;
    auto settings = tftpd::ReadSettings(folder, error);
    if (!settings) {
        std::fprintf(stderr, "tftpd32_svc: %s\n", error.c_str());
        return 1;
    }
    std::string rules = folder + "/" + tftpd::kRuleFile;
    struct stat st;
    if (stat(rules.c_str(), &st) != 0) {
        std::fprintf(stderr, "tftpd32_svc: %s is missing\n", rules.c_str());
        return 1;
    }
    std::vector<std::string> args = tftpd::CommandLine(*settings, rules);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    execve(tftpd::kServer, argv.data(), envp);
    std::fprintf(stderr, "tftpd32_svc: cannot run %s: %s\n", tftpd::kServer, std::strerror(errno));
    return 1;
}
