// One action reaching many devices: an explicit save (a set request, as the Save button sends it)
// to 1 device and to 100 devices at once, against each other and against the simulator's own
// minimum: its turnaround on the wire for one device's save, times 100, one after another.
#include "bench/common/BenchCore.h"
#include "bench/common/WireCapture.h"
#include "core/device/ovDevice.h"
#include "core/runtime/CMSGCmdBlk.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovController.h"
#include "core/runtime/ovMessages.h"
#include "platform/win32/TextCodec.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDevices = 100;
constexpr int kRuns = 5;

struct Result {
    double ms = 0;
    int succeeded = 0;
};

// The save of every device in `devices`, queued in one go; until the last result came back.
Result Save(BenchCore& bench, const std::vector<ovDevice*>& devices) {
    BenchWindow& window = bench.Window();
    window.CountResults(WM_EXPLICITSAVE);
    for (ovDevice* d : devices) {
        auto* blk = new CMSGCmdBlk;
        blk->m_nCmdBlk = CMD_EXPLICITSAVE;
        blk->m_nCmdIndex = REQ_SET;
        blk->m_uState = 1;
        blk->m_uMsgId = WM_EXPLICITSAVE;
        blk->m_pDevice = d;
        d->SetCmdState(CMDSTATE_PENDING);
        if (!AppController()->InsertReq(blk))
            delete blk;
    }
    window.WaitResults(static_cast<int>(devices.size()), 60000);
    Result r{window.ResultsMs(), window.Succeeded()};
    // The driver ends each operation on its own thread after the result: let it finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return r;
}

} // namespace

int main() {
    BenchCore bench;
    if (!bench.Site().Ok() || !bench.Site().StartSim(kDevices)) {
        std::fprintf(stderr, "bench_fanout: needs root (network namespaces) and odp-sim\n");
        return 1;
    }
    bench.StartCore();
    bench.Window().Restart();
    std::thread scan([&bench] { bench.Driver().Scan(); });
    bench.Window().WaitListed(kDevices, 60000);
    scan.join();
    std::vector<ovDevice*> all;
    // The password the user types for the selected devices.
    const std::wstring password = text::FromUtf8(BenchSite::kPassword);
    for (int i = 1; i <= kDevices; ++i)
        if (ovDevice* d = bench.Device(i)) {
            d->SetPassword(password);
            d->SetNewPassword(password);
            all.push_back(d);
        }
    if (static_cast<int>(all.size()) != kDevices) {
        std::fprintf(stderr, "bench_fanout: %zu of %d devices listed\n", all.size(), kDevices);
        return 1;
    }
    WireCapture wire(e2e::kPcIf, bench.PcMac());
    std::printf("explicit save to 1 and to %d devices, %d runs\n", kDevices, kRuns);
    std::printf("%4s %10s %12s %6s %12s %8s %12s\n", "run", "1 dev ms", "sim turn ms", "", "100 dev ms", "ok",
                "100/1");
    std::vector<double> one, turn, hundred, ratio;
    bool allOk = true;
    for (int run = 1; run <= kRuns; ++run) {
        wire.Take();
        Result single = Save(bench, {all.front()});
        const double turnaround = Turnaround(wire.Take());
        Result many = Save(bench, all);
        allOk = allOk && single.succeeded == 1 && many.succeeded == kDevices;
        one.push_back(single.ms);
        turn.push_back(turnaround);
        hundred.push_back(many.ms);
        ratio.push_back(many.ms / single.ms);
        std::printf("%4d %10.2f %12.3f %6s %12.1f %8d %12.1f\n", run, single.ms, turnaround, "", many.ms,
                    many.succeeded, ratio.back());
    }
    const double median = Median(ratio);
    const double simMinimum = Median(turn) * kDevices;
    std::printf("%4s %10.2f %12.3f %6s %12.1f %8s %12.1f\n", "med", Median(one), Median(turn), "",
                Median(hundred), "", median);
    std::printf(
        "simulator's minimum for %d (turnaround x %d, serialised): %.1f ms; 100-device time / that: %.1f\n",
        kDevices, kDevices, simMinimum, Median(hundred) / simMinimum);
    std::printf("target 100 devices within 3x the 1-device time: %s%s\n", median <= 3 ? "met" : "missed",
                allOk ? "" : " (some saves failed)");
    bench.StopCore();
    return allOk ? 0 : 1;
}
