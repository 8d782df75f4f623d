// Time to a full device list: the core's discovery of 250 simulated devices with the follow-up
// information queries, against arp-scan finding the same hosts by ARP on the same link.
#include "bench/common/BenchCore.h"
#include "bench/common/WireCapture.h"
#include "core/device/ovDevice.h"
#include "core/protocol/odp_frame.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDevices = 250;
constexpr int kRuns = 5;

struct Result {
    double ms = 0;
    int found = 0;
    double heardMs = 0; // the core: until the last device was heard
};

// Wire times of one core run, from the discovery request on: the last discovery reply, the
// last query request and the last query reply.
struct Phases {
    double lastDiscoveryReply = 0;
    double lastQuery = 0;
    double lastQueryReply = 0;
};

Phases WirePhases(const std::vector<WireFrame>& frames) {
    Phases p;
    auto request = std::find_if(frames.begin(), frames.end(), [](const WireFrame& f) {
        return f.fromPc && f.code == ODP_DISCOVERY_REQUEST;
    });
    if (request == frames.end())
        return p;
    for (const WireFrame& f : frames) {
        double t = f.ms - request->ms;
        if (!f.fromPc && f.code == ODP_DISCOVERY_RESPONSE)
            p.lastDiscoveryReply = std::max(p.lastDiscoveryReply, t);
        if (f.fromPc && f.code == ODP_QUERY_REQUEST)
            p.lastQuery = std::max(p.lastQuery, t);
        if (!f.fromPc && f.code == ODP_QUERY_RESPONSE)
            p.lastQueryReply = std::max(p.lastQueryReply, t);
    }
    return p;
}

// From the first discovery request until every new device's information query came back
// complete, with the queries queued as the main window queues them: one per device as it is heard.
Result CoreDiscovery(BenchCore& bench, Phases* phases) {
    bench.StartCore();
    auto wire = std::make_unique<WireCapture>(e2e::kPcIf, bench.PcMac());
    BenchWindow& window = bench.Window();
    window.Restart();
    std::thread scan([&bench] { bench.Driver().Scan(); });
    window.WaitListed(kDevices, 60000);
    Result r{window.ListedMs(), window.Listed(), window.HeardMs()};
    scan.join();
    *phases = WirePhases(wire->Take());
    wire.reset();
    bench.StopCore();
    return r;
}

// A line of arp-scan's list naming one of the simulator's addresses (192.0.2.3 and up; .2 is
// the veth end of the device namespace).
bool IsSimHost(const std::string& line) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(line.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return false;
    return a == 192 && b == 0 && c == 2 && d >= 3 && d < 3 + kDevices;
}

// arp-scan with its default settings over the link's /24; the hosts it lists.
Result ArpScan() {
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char prog[] = "arp-scan", iface[] = "--interface=tulp", local[] = "--localnet";
    char* argv[] = {prog, iface, local, nullptr};
    const double start = NowMs();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    Result r{NowMs() - start, 0};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (IsSimHost(line))
            ++r.found;
    return r;
}

} // namespace

int main() {
    BenchCore bench;
    if (!bench.Ok() || !bench.StartSim(kDevices)) {
        std::fprintf(stderr, "bench_discovery: needs root (network namespaces) and odp-sim\n");
        return 1;
    }
    std::printf("discovery of %d simulated devices, %d runs\n", kDevices, kRuns);
    std::printf("%4s %12s %10s %8s %14s %8s %14s\n", "run", "core ms", "heard ms", "listed", "arp-scan ms",
                "found", "core/arp-scan");
    std::vector<double> core, heard, arp, ratio, discoveryReplies, queries, queryReplies;
    bool allFound = true;
    for (int run = 1; run <= kRuns; ++run) {
        Phases p;
        Result c = CoreDiscovery(bench, &p);
        discoveryReplies.push_back(p.lastDiscoveryReply);
        queries.push_back(p.lastQuery);
        queryReplies.push_back(p.lastQueryReply);
        Result a = ArpScan();
        allFound = allFound && c.found == kDevices && a.found == kDevices;
        core.push_back(c.ms);
        heard.push_back(c.heardMs);
        arp.push_back(a.ms);
        ratio.push_back(c.ms / a.ms);
        std::printf("%4d %12.1f %10.1f %8d %14.1f %8d %14.2f\n", run, c.ms, c.heardMs, c.found, a.ms, a.found,
                    ratio.back());
    }
    const double median = Median(ratio);
    std::printf("%4s %12.1f %10.1f %8s %14.1f %8s %14.2f\n", "med", Median(core), Median(heard), "",
                Median(arp), "", median);
    std::printf("on the wire (medians, ms after the discovery request): last discovery reply %.1f, "
                "last query sent %.1f, last query reply %.1f\n",
                Median(discoveryReplies), Median(queries), Median(queryReplies));
    std::printf("target core/arp-scan <= 0.50: %s%s\n", median <= 0.5 ? "met" : "missed",
                allFound ? "" : " (some runs did not list every device)");
    return allFound ? 0 : 1;
}
