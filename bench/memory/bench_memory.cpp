// The program's resident memory and thread count, its application object and main window in
// this process (offscreen), with 250 simulated devices listed, from /proc/self/status (the
// simulator runs in a process of its own).
#include "bench/common/BenchProgram.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kDevices = 250;

struct Status {
    long rssKb = 0;  // VmRSS
    long peakKb = 0; // VmHWM
    long threads = 0;
};

Status ReadStatus() {
    Status s;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        auto value = [&line](const char* key) {
            return std::stol(line.substr(std::char_traits<char>::length(key)));
        };
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssKb = value("VmRSS:");
        else if (line.rfind("VmHWM:", 0) == 0)
            s.peakKb = value("VmHWM:");
        else if (line.rfind("Threads:", 0) == 0)
            s.threads = value("Threads:");
    }
    return s;
}

void Print(const char* when, const Status& s) {
    std::printf("%-34s %10.1f %10.1f %8ld\n", when, s.rssKb / 1024.0, s.peakKb / 1024.0, s.threads);
}

} // namespace

int main() {
    BenchSite site;
    if (!site.Ok() || !site.StartSim(kDevices)) {
        std::fprintf(stderr, "bench_memory: needs root (network namespaces) and odp-sim\n");
        return 1;
    }
    BenchProgram program(site);
    const Status before = ReadStatus();
    Status shown, listed;
    bool filled = false;
    int rows = 0;
    const double deadline = NowMs() + 120000;
    // The window painted first, then every device's information shown and the scan dialog closed.
    const int rc = program.Run([&](BenchProgram& p, bool painted) {
        if (painted && shown.rssKb == 0)
            shown = ReadStatus();
        if (painted && p.Filled(kDevices))
            filled = true;
        if (!painted && ((filled && !p.Busy()) || NowMs() > deadline)) {
            listed = ReadStatus();
            rows = p.Rows();
            p.Close();
        }
    });
    std::printf("%-34s %10s %10s %8s\n", "", "RSS MB", "peak MB", "threads");
    Print("harness only (no program)", before);
    Print("window shown, core started", shown);
    Print("250 devices listed", listed);
    std::printf("rows: %d of %d%s; the program's threads: %ld (harness: %ld)\n", rows, kDevices,
                filled ? ", each with its information" : "", listed.threads - before.threads, before.threads);
    std::printf("target peak resident <= 64 MB with 250 devices: %s\n",
                listed.peakKb <= 64 * 1024 ? "met" : "missed");
    return filled && rc == 0 ? 0 : 1;
}
