#include "platform/win32/ProcessStarter.h"

#include "platform/win32/PlatformLog.h"
#include "platform/win32/TextCodec.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace process {
namespace {

class SpawnAttrs {
public:
    SpawnAttrs() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttrs() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnAttrs(const SpawnAttrs&) = delete;
    SpawnAttrs& operator=(const SpawnAttrs&) = delete;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
};

// Null-terminated pointers into the texts, which must outlive them.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Waits for the child on a thread of its own and hands its status to whoever asks.
std::shared_future<int> Reap(pid_t pid) {
    std::promise<int> ended;
    std::shared_future<int> status = ended.get_future().share();
    std::thread([pid, ended = std::move(ended)]() mutable {
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        ended.set_value(st);
    }).detach();
    return status;
}

} // namespace

Child Start(const Spec& spec) {
    SpawnAttrs sa;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&sa.attr, &none);
    posix_spawnattr_setsigdefault(&sa.attr, &all);
    posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const char* output = spec.outputPath.empty() ? "/dev/null" : spec.outputPath.c_str();
    posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&sa.actions, 1, output, O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&sa.actions, 1, 2);
    if (spec.folder) posix_spawn_file_actions_addchdir_np(&sa.actions, spec.folder->c_str());
    // Also the descriptors that libraries opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&sa.actions, 3);

    std::vector<std::string> argTexts{spec.program};
    argTexts.insert(argTexts.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<std::string> envTexts = spec.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = Pointers(envTexts);

    Child child;
    child.error = posix_spawn(&child.pid, spec.program.c_str(), &sa.actions, &sa.attr, argv.data(),
                              spec.environment ? envp.data() : environ);
    if (child.error != 0) {
        LogStartFailure(spec.program, child.error);
        return child;
    }
    // Read before the waiter may reap it: until then the process (or its zombie) stays.
    Stat stat;
    if (ReadStat(child.pid, stat)) child.startTime = stat.startTime;
    child.exitStatus = Reap(child.pid);
    return child;
}

void LogStartFailure(const std::string& program, int error) {
    char buffer[128];
    const char* reason = strerror_r(error, buffer, sizeof buffer);
    platformlog::Write(0, text::FromUtf8("cannot start " + program + ": " + reason));
}

bool ReadStat(pid_t pid, Stat& stat) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The name in parentheses may hold blanks and parentheses: the fields follow the last ')'.
    size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 > line.size()) return false;
    std::istringstream fields(line.substr(paren + 2));
    std::string field;
    fields >> stat.state;
    // Fields 4 to 21 lie between the state (3) and the start time (22).
    for (int i = 4; i < 22 && (fields >> field); ++i) {
    }
    return static_cast<bool>(fields >> stat.startTime);
}

} // namespace process
