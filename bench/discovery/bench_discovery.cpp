// Time to a full device list in the program's window: 250 simulated devices found and their
// information shown, against arp-scan finding the same hosts by ARP on the same link; and the
// time from the program's start to its first painted list.
#include "bench/common/BenchProgram.h"
#include "bench/common/WireCapture.h"
#include "core/protocol/odp_frame.h"

#include <array>
#include <cstring>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <net/if.h>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDevices = 250;
constexpr int kRuns = 5;

struct Result {
    double ms = 0;
    int found = 0;
};

// One rescan of the window: from the confirmed question until the list was painted with every row
// (rowsMs) and with every row's information (ms), and from the scan's discovery request on the
// wire until the latter (fromRequestMs).
struct Scan {
    double ms = 0;
    double rowsMs = 0;
    double fromRequestMs = 0;
};

// The PC end's MAC, as the capture tells its frames from the devices'.
std::array<std::uint8_t, 6> PcMac() {
    std::array<std::uint8_t, 6> mac{};
    ifreq req{};
    std::strncpy(req.ifr_name, e2e::kPcIf, IFNAMSIZ - 1);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ioctl(fd, SIOCGIFHWADDR, &req) == 0)
        std::memcpy(mac.data(), req.ifr_hwaddr.sa_data, mac.size());
    if (fd >= 0)
        close(fd);
    return mac;
}

// The capture's clock (the wall clock) less the steady clock, in milliseconds.
double WallLessSteadyMs() {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    return static_cast<double>(wall.tv_sec) * 1000.0 + static_cast<double>(wall.tv_nsec) / 1e6 - NowMs();
}

// Steady-clock milliseconds of the first discovery request the PC sent, 0 when there was none.
double FirstRequestMs(const std::vector<WireFrame>& frames, double wallLessSteady) {
    for (const WireFrame& f : frames)
        if (f.fromPc && f.code == ODP_DISCOVERY_REQUEST)
            return f.ms - wallLessSteady;
    return 0;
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

// The program's run, step by step from its window's loop: the start-up's scan, then kRuns times
// a rescan followed, once its scan dialog closed, by arp-scan on a thread of its own.
class Runs {
  public:
    explicit Runs(double startMs) : m_start(startMs), m_deadline(NowMs() + 600000) {}

    void operator()(BenchProgram& program, bool painted) {
        const double now = NowMs();
        if (now > m_deadline) {
            m_failed = true;
            program.Close();
            return;
        }
        if (painted)
            return Painted(program, now);
        switch (m_state) {
        case State::Idle:
            if (program.Busy())
                break;
            if (m_scans.size() == 1) {
                Rescan(program);
            } else {
                m_arp = std::async(std::launch::async, ArpScan);
                m_state = State::Arp;
            }
            break;
        case State::Arp:
            if (m_arp.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                break;
            arp.push_back(m_arp.get());
            if (static_cast<int>(arp.size()) == kRuns) {
                m_state = State::Done;
                program.Close();
            } else {
                Rescan(program);
            }
            break;
        case State::Refill:
            if (program.Rows() == 0)
                m_emptied = true;
            break;
        default:
            break;
        }
    }

    bool Failed() const { return m_failed; }
    double FirstPaintMs() const { return m_firstPaint - m_start; }
    double StartListedMs() const { return m_startListed - m_start; }
    // The rescans (the start-up's scan is not one).
    std::vector<Scan> Rescans() const { return {m_scans.begin() + 1, m_scans.end()}; }
    std::vector<Result> arp;

  private:
    enum class State { Start, Idle, Arp, Refill, Done };

    void Rescan(BenchProgram& program) {
        m_wire = std::make_unique<WireCapture>(e2e::kPcIf, m_pcMac.data());
        m_wallLessSteady = WallLessSteadyMs();
        m_scans.emplace_back();
        m_emptied = false;
        program.Rescan();
        m_state = State::Refill;
    }

    void Painted(BenchProgram& program, double now) {
        if (m_firstPaint == 0)
            m_firstPaint = now;
        if (m_state == State::Start && program.Filled(kDevices)) {
            m_startListed = now;
            m_scans.emplace_back();
            m_state = State::Idle;
        }
        if (m_state != State::Refill || !m_emptied || program.RescanAt() == 0)
            return;
        Scan& scan = m_scans.back();
        if (scan.rowsMs == 0 && program.Rows() == kDevices)
            scan.rowsMs = now - program.RescanAt();
        if (program.Filled(kDevices)) {
            scan.ms = now - program.RescanAt();
            if (const double request = FirstRequestMs(m_wire->Take(), m_wallLessSteady); request > 0)
                scan.fromRequestMs = now - request;
            m_wire.reset();
            m_state = State::Idle;
        }
    }

    double m_start;
    double m_deadline;
    State m_state = State::Start;
    double m_firstPaint = 0, m_startListed = 0;
    std::vector<Scan> m_scans;
    bool m_emptied = false;
    const std::array<std::uint8_t, 6> m_pcMac = PcMac();
    std::unique_ptr<WireCapture> m_wire;
    double m_wallLessSteady = 0;
    std::future<Result> m_arp;
    bool m_failed = false;
};

} // namespace

int main() {
    const double start = BenchProgram::ProcessStartMs();
    BenchSite site;
    if (!site.Ok() || !site.StartSim(kDevices)) {
        std::fprintf(stderr, "bench_discovery: needs root (network namespaces) and odp-sim\n");
        return 1;
    }
    BenchProgram program(site);
    Runs runs(start);
    const int rc = program.Run(std::ref(runs));
    if (runs.Failed() || rc != 0) {
        std::fprintf(stderr, "bench_discovery: the runs did not end in time (exit code %d)\n", rc);
        return 1;
    }
    std::printf("the program with its window (offscreen), %d simulated devices\n", kDevices);
    std::printf("from the start: list first painted %.1f ms, painted with every device's information %.1f ms "
                "(the start-up's scan included)\n",
                runs.FirstPaintMs(), runs.StartListedMs());
    std::printf("\nrescans, %d runs, each followed by arp-scan: from the confirmed question until the list is "
                "painted with every row (rows) and with every row's information (window), and from the scan's "
                "discovery request on the wire until the latter (from request)\n",
                kRuns);
    std::printf("%4s %11s %9s %13s %12s %6s %22s\n", "run", "window ms", "rows ms", "from request", "arp-scan ms",
                "found", "from request/arp-scan");
    std::vector<double> window, rows, fromRequest, arp, ratio;
    bool allFound = true;
    const std::vector<Scan> scans = runs.Rescans();
    for (size_t i = 0; i < scans.size() && i < runs.arp.size(); ++i) {
        const Scan& w = scans[i];
        const Result& a = runs.arp[i];
        allFound = allFound && a.found == kDevices && w.fromRequestMs > 0;
        window.push_back(w.ms);
        rows.push_back(w.rowsMs);
        fromRequest.push_back(w.fromRequestMs);
        arp.push_back(a.ms);
        ratio.push_back(w.fromRequestMs / a.ms);
        std::printf("%4zu %11.1f %9.1f %13.1f %12.1f %6d %22.2f\n", i + 1, w.ms, w.rowsMs, w.fromRequestMs, a.ms,
                    a.found, ratio.back());
    }
    const double median = Median(ratio);
    std::printf("%4s %11.1f %9.1f %13.1f %12.1f %6s %22.2f\n", "med", Median(window), Median(rows),
                Median(fromRequest), Median(arp), "", median);
    std::printf("the scan dialog queues its first discovery request 5000 ms after it opens\n");
    std::printf("target from request/arp-scan <= 0.50: %s%s\n", median <= 0.5 ? "met" : "missed",
                allFound ? "" : " (a run saw no request, or arp-scan did not find every device)");
    return allFound ? 0 : 1;
}
