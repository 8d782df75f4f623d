#pragma once
// Starting other programs, the way every caller needs it: posix_spawn with an argument vector,
// never a shell, in a session of its own, with standard input from /dev/null, default signal
// handling and no descriptor of ours above 2. A small waiter thread reaps each child, so a
// caller that does not wait leaves no zombie.
#include <future>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace process {

struct Spec {
    // The file to run; a relative path is taken from the working folder. No PATH search.
    std::string program;
    // argv[1..], passed exactly as given.
    std::vector<std::string> args;
    // Working folder; ours when not set.
    std::optional<std::string> folder;
    // "NAME=value" entries, an empty list for an empty environment; ours when not set.
    std::optional<std::vector<std::string>> environment;
    // Standard output and error are appended to this file (made 0600); /dev/null when empty.
    std::string outputPath;
};

struct Child {
    // 0, or the errno value of the failed start.
    int error = 0;
    pid_t pid = 0;
    // The kernel's start time of the process: with the pid it names the process, also after
    // the pid has been reused.
    unsigned long long startTime = 0;
    // The wait status, once the process has ended and been reaped.
    std::shared_future<int> exitStatus;

    explicit operator bool() const { return error == 0; }
};

// Starts the program. A failure returns its errno value and logs one line (PlatformLog).
Child Start(const Spec& spec);
// That line: "cannot start <program>: <reason>".
void LogStartFailure(const std::string& program, int error);

struct Stat {
    char state = 0; // 'R', 'S', ..., 'Z' for a zombie
    unsigned long long startTime = 0;
};

// State and start time of a process (/proc/<pid>/stat); false when there is no such process.
bool ReadStat(pid_t pid, Stat& stat);

} // namespace process
