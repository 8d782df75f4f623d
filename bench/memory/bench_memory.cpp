// The core's resident memory and thread count with 250 simulated devices listed, from
// /proc/self/status (the core runs in this process; the simulator in a process of its own).
#include "bench/common/BenchCore.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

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
    BenchCore bench;
    if (!bench.Ok() || !bench.StartSim(kDevices)) {
        std::fprintf(stderr, "bench_memory: needs root (network namespaces) and odp-sim\n");
        return 1;
    }
    std::printf("%-34s %10s %10s %8s\n", "", "RSS MB", "peak MB", "threads");
    const Status before = ReadStatus();
    Print("harness only (no core)", before);
    bench.StartCore();
    Print("core started", ReadStatus());
    bench.Window().Restart();
    std::thread scan([&bench] { bench.Driver().Scan(); });
    const bool listed = bench.Window().WaitListed(kDevices, 60000);
    scan.join();
    const Status after = ReadStatus();
    Print("250 devices listed", after);
    std::printf("devices listed: %d; the core's threads: %ld (harness: %ld)\n", bench.Window().Listed(),
                after.threads - before.threads, before.threads);
    std::printf("target peak resident <= 64 MB with 250 devices: %s\n",
                after.peakKb <= 64 * 1024 ? "met" : "missed");
    bench.StopCore();
    return listed ? 0 : 1;
}
