#pragma once
// Fixtures of the device tests: a site configuration of their own and a fake core that stands
// in for the factory's device list, transaction ids and task registry and for the adapter.
#include "core/device/ovDevice.h"
#include "core/device/ovDeviceServices.h"
#include "core/protocol/odp_frame.h"
#include "core/base/ovSiteConfig.h"
#include "tests/fixtures/site/SiteFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace devtest {

inline constexpr char kKeyText[] = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr char kIvText[] = "FEDCBA9876543210";
inline constexpr char kToken[] = "Q7#zk";
inline constexpr BYTE kGroup[6] = {0x03, 0x00, 0x5e, 0xc1, 0xc1, 0x01};
inline constexpr BYTE kOwnMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Writes a configuration file, points $TUL_CONFIG at it and reloads; restores on destruction.
class ScopedSiteConfig {
  public:
    explicit ScopedSiteConfig(const std::string& keyText = kKeyText, const std::string& ivText = kIvText,
                              const std::string& token = kToken) {
        // The process id keeps test processes running in parallel apart. Two objects alive in one
        // process would share the same file.
        m_path = ::testing::TempDir() + "tul-device-" + std::to_string(::getpid()) + ".conf";
        testsite::Write(m_path, "[ODP]\nGroupAddress=03:00:5e:c1:c1:01\n[Security]\nKeyText=" + keyText +
                                    "\nIvText=" + ivText + "\nTokenConstant=" + token + "\n");
        ::setenv("TUL_CONFIG", m_path.c_str(), 1);
        // The variable has to be set before this reload, and the multicast address is reloaded
        // last, once the new settings are in place.
        ovSiteConfig::Reload();
        g_OdpMulticastMac.Reload();
    }
    ~ScopedSiteConfig() {
        std::remove(m_path.c_str());
        ::unsetenv("TUL_CONFIG");
        ovSiteConfig::Reload();
    }

  private:
    std::string m_path;
};

// The factory, task registry and adapter as far as the device code reaches them.
class FakeCore : public IDeviceDirectory, public ITransIdRegistry, public ITaskRegistry, public IFrameSink {
  public:
    FakeCore() {
        ovDeviceServices::SetDirectory(this);
        ovDeviceServices::SetTransIds(this);
        ovDeviceServices::SetTasks(this);
        ovDeviceServices::SetFrameSink(this);
    }
    ~FakeCore() override {
        // The services are unregistered before the members are destroyed, so no lookup reaches
        // this object while its devices go away.
        ovDeviceServices::SetDirectory(nullptr);
        ovDeviceServices::SetTransIds(nullptr);
        ovDeviceServices::SetTasks(nullptr);
        ovDeviceServices::SetFrameSink(nullptr);
    }

    ovDevice& Add(const BYTE mac[6], const BYTE dest[6]) {
        // Each device lives in its own allocation, so a reference handed out earlier stays valid
        // when the vector grows.
        auto d = std::make_unique<ovDevice>(mac, dest);
        std::lock_guard lock(m_lock);
        m_devices.push_back(std::move(d));
        return *m_devices.back();
    }
    ovDevice& Add(const BYTE mac[6]) { return Add(mac, mac); }

    ovDevice* FindDeviceByMac(const BYTE mac[6]) override {
        // The lock covers only the search. The pointer remains usable afterwards because devices
        // are never removed before the core is destroyed.
        std::lock_guard lock(m_lock);
        for (auto& d : m_devices)
            if (std::memcmp(d->GetMac(), mac, 6) == 0)
                return d.get();
        return nullptr;
    }
    ovDevice* FindDeviceByAddr(const BYTE addr[6]) override {
        std::lock_guard lock(m_lock);
        for (auto& d : m_devices)
            if (std::memcmp(d->GetDestAddr().data(), addr, 6) == 0)
                return d.get();
        return nullptr;
    }

    // Counts up before returning, so the first id is 0x1001.
    DWORD NewTransId() override { return ++m_nextId; }
    bool AddTransId(DWORD id) override {
        // A refused id is not stored, so HasTransId keeps denying it. A duplicate id is still
        // accepted.
        if (refuseIds)
            return false;
        std::lock_guard lock(m_lock);
        m_ids.insert(id);
        return true;
    }
    bool HasTransId(DWORD id) override {
        std::lock_guard lock(m_lock);
        return m_ids.count(id) != 0;
    }

    void NotifyHeard(DWORD deviceId, DWORD tick) override { heard.push_back({deviceId, tick}); }

    bool GetOwnMac(BYTE mac[6]) override {
        if (!hasAdapter)
            return false;
        std::memcpy(mac, kOwnMac, 6);
        return true;
    }
    bool SendFrame(const BYTE* frame, DWORD length) override {
        if (!hasAdapter)
            return false;
        // Copies the bytes, so a test can compare them after the sender's buffer is gone.
        frames.emplace_back(frame, frame + length);
        return true;
    }

    bool hasAdapter = true;
    bool refuseIds = false;
    std::vector<std::pair<DWORD, DWORD>> heard;
    std::vector<std::vector<BYTE>> frames;

  private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<ovDevice>> m_devices;
    std::set<DWORD> m_ids;
    DWORD m_nextId = 0x1000;
};

inline odp_exchange_t Exchange(const BYTE mac[6], DWORD transId = 0x12345678) {
    // Zeroes the fields that are not set here.
    odp_exchange_t x{};
    x.trans_id = transId;
    std::memcpy(x.peer_mac, mac, 6);
    return x;
}

} // namespace devtest
