#pragma once
// The core wired as the application wires it, on one end of a veth pair, with tools/odp-sim
// playing the devices on the other end (the end-to-end harness). The process moves into a
// network namespace of its own on construction, so build one BenchCore before any thread starts.
#include "bench/common/BenchWindow.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovEnv.h"
#include "platform/win32/WinTypes.h"
#include "tests/e2e/core/E2eHarness.h"
#include "tests/e2e/core/MainWindowDriver.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ovDevice;
class ovLogger;

class BenchCore {
  public:
    // The administrator password of every simulated device (the run's factory password).
    static constexpr char kPassword[] = "Factory-8047x";

    BenchCore();
    ~BenchCore();
    BenchCore(const BenchCore&) = delete;
    BenchCore& operator=(const BenchCore&) = delete;

    // False when the namespaces or the veth pair could not be made (needs root).
    bool Ok() const { return m_ok; }
    bool StartSim(int count);
    void StopSim();
    void StartCore();
    void StopCore();

    MainWindowDriver& Driver() { return m_driver; }
    // The main window the core posts to: lists new devices, passes the rest to Driver().
    BenchWindow& Window() { return m_window; }
    // The simulator's device `index` (1-based) as the core lists it, or null.
    ovDevice* Device(int index);
    const BYTE* PcMac() const;
    // The device-information query the main window sends for a new row: the supported types.
    static OdpTypeList DevInfoTypes(ovDevice* device);

  private:
    class Setting : public IAdapterSetting {
      public:
        std::wstring GetAdapter() override;
        void SetAdapter(const std::wstring&) override {}
    };

    bool m_netns;
    std::filesystem::path m_dir;
    std::string m_conf;
    std::unique_ptr<ovLogger> m_logger;
    ovAppCore m_app;
    MainWindowDriver m_driver;
    BenchWindow m_window{m_driver};
    Setting m_setting;
    std::unique_ptr<e2e::DeviceSide> m_dev;
    std::unique_ptr<ovEnv> m_env;
    bool m_ok = false;
};

// Milliseconds on the steady clock.
double NowMs();
double Median(std::vector<double> values);
