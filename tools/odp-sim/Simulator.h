#pragma once
// The simulator's loop: one raw socket on the interface, the devices, their timers (late
// answers, reboots), ARP answers, firmware fetches and FTP uploads, and the state files.
#include "tools/odp-sim/FirmwareFetcher.h"
#include "tools/odp-sim/FtpServer.h"
#include "tools/odp-sim/Scenario.h"
#include "tools/odp-sim/SimDevice.h"

#include <functional>
#include <map>
#include <memory>

namespace odpsim {

class Simulator {
public:
    Simulator(const SimOptions& options, const SiteValues& site, const std::vector<DeviceSpec>& devices);
    ~Simulator();

    bool Open(std::string* why);
    // Runs until SIGTERM or SIGINT; SIGUSR1 writes every device's state file.
    int Run();

private:
    void OnFrame(const std::uint8_t* frame, size_t n, Clock::time_point now);
    void OnOdp(SimDevice& dev, const Mac& from, const Pdu& pdu, const Bytes& raw, Clock::time_point now);
    void OnArp(const std::uint8_t* frame, size_t n, Clock::time_point now);
    void OnUpload(int wd, const std::string& name);
    void OnFetched();
    void Reboot(SimDevice& dev, Clock::time_point now);
    void Send(const Bytes& frame);
    void After(Clock::time_point when, std::function<void()> fn);
    void WriteState(const SimDevice& dev);
    void WriteAllStates();
    SimDevice* ByIndex(int index);

    SimOptions m_options;
    SiteValues m_site;
    std::vector<std::unique_ptr<SimDevice>> m_devices;
    std::map<Mac, SimDevice*> m_byMac;
    std::multimap<Clock::time_point, std::function<void()>> m_timers;
    FirmwareFetcher m_fetcher;
    std::map<int, std::unique_ptr<FtpServer>> m_ftp; // by device index
    struct UploadWatch {
        int device;         // index
        std::string folder; // relative to the server's root, "" or ending with "/"
    };
    std::map<int, UploadWatch> m_uploadWatch; // by inotify watch
    int m_sock = -1, m_ifindex = 0, m_inotify = -1;
};

} // namespace odpsim
