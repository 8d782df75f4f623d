#pragma once
// A benchmark's own site: the process in a network namespace of its own at one end of a veth pair
// (the end-to-end harness), tools/odp-sim playing the devices at the other end, a run folder with
// the site values both read. Build one before any thread starts; the run folder goes with it.
#include "tests/e2e/core/E2eHarness.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class BenchSite {
  public:
    // The administrator password of every simulated device (the run's factory password).
    static constexpr char kPassword[] = "Factory-8047x";

    BenchSite();
    ~BenchSite();
    BenchSite(const BenchSite&) = delete;
    BenchSite& operator=(const BenchSite&) = delete;

    // False when the namespaces or the veth pair could not be made (needs root).
    bool Ok() const { return m_ok; }
    bool StartSim(int count);
    void StopSim();
    const std::filesystem::path& Dir() const { return m_dir; }

  private:
    bool m_netns;
    std::filesystem::path m_dir;
    std::string m_conf;
    std::unique_ptr<e2e::DeviceSide> m_dev;
    bool m_ok = false;
};

// Milliseconds on the steady clock.
double NowMs();
double Median(std::vector<double> values);
