#pragma once
// The core wired as the application wires it on the site's adapter, with the end-to-end test
// driver as its main window. Build one before any thread starts (its site enters a namespace).
#include "bench/common/BenchSite.h"
#include "bench/common/BenchWindow.h"
#include "core/runtime/ovAppCore.h"
#include "core/runtime/ovEnv.h"
#include "platform/win32/WinTypes.h"
#include "tests/e2e/core/MainWindowDriver.h"

#include <memory>
#include <string>

class ovDevice;
class ovLogger;

class BenchCore {
  public:
    BenchCore();
    ~BenchCore();
    BenchCore(const BenchCore&) = delete;
    BenchCore& operator=(const BenchCore&) = delete;

    BenchSite& Site() { return m_site; }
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

    BenchSite m_site;
    std::unique_ptr<ovLogger> m_logger;
    ovAppCore m_app;
    MainWindowDriver m_driver;
    BenchWindow m_window{m_driver};
    Setting m_setting;
    std::unique_ptr<ovEnv> m_env;
};
