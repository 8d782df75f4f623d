// A program for the starter tests: writes what it was started with to "<its own path>.record"
// (arguments, folder, session, descriptors, user, capabilities, environment) and exits with 7.
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this to the program.
extern char** environ;

namespace {

// Lists the open descriptors without the one that opendir itself uses for the listing.
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    const int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        // Skips "." and "..", on which stoi would throw.
        if (e->d_name[0] == '.') continue;
        int fd = std::stoi(e->d_name);
        if (fd != own) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

// Gives the hex mask as the kernel prints it, or "?" if there is no such line.
std::string EffectiveCapabilities() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("CapEff:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the record file is opened, or that descriptor would be listed as if it
    // had been inherited.
    const std::vector<int> fds = OpenDescriptors();
    char self[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::ofstream out(std::string(self) + ".record");
    for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << '\n';
    char cwd[PATH_MAX] = {};
    out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n';
    // A process leads its session when the session's id is its own process id.
    out << "session-leader=" << (getsid(0) == getpid() ? "yes" : "no") << '\n';
    for (int fd : fds) out << "fd=" << fd << '\n';
    uid_t ru, eu, su;
    gid_t rg, eg, sg;
    getresuid(&ru, &eu, &su);
    getresgid(&rg, &eg, &sg);
    out << "uid=" << ru << ',' << eu << ',' << su << '\n' << "gid=" << rg << ',' << eg << ',' << sg << '\n';
    gid_t groups[NGROUPS_MAX];
    int n = getgroups(NGROUPS_MAX, groups);
    for (int i = 0; i < n; ++i) out << "group=" << groups[i] << '\n';
    out << "capeff=" << EffectiveCapabilities() << '\n';
    for (char** e = environ; *e; ++e) out << "env=" << *e << '\n';
    return 7;
}
