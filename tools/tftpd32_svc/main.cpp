// The program's TFTP service: reads "tftpd32.ini" beside this program and becomes in.tftpd
// serving its "BaseDirectory" read-only on "LocalIP". Ends at once, with a message on stderr,
// when the settings or the rule file are not usable.
#include "platform/win32/SpecialFolders.h"
#include "platform/win32/TextCodec.h"
#include "tools/tftpd32_svc/TftpdCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int main() {
    std::string folder = text::ToUtf8(GetProgramFolder());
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
