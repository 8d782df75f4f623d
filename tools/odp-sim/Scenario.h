#pragma once
// The simulator's configuration: command-line flags and an optional scenario file, turned
// into the options of the run and one DeviceSpec per device.
#include "tools/odp-sim/DeviceSpec.h"
#include "tools/odp-sim/IniFile.h"

#include <string>
#include <vector>

namespace odpsim {

struct SimOptions {
    std::string iface;
    int count = 1;
    unsigned seed = 1;
    std::string stateDir;  // empty: no state files
    std::string sitePath;  // site configuration
    Mac macBase{0x02, 0xc1, 0x00, 0x00, 0x00, 0x00};
    std::uint32_t ipBase = 0xC0000203; // 192.0.2.3, host order
};

class Scenario {
public:
    // Flags override the file's [sim] section. False (and why) on a bad flag or value.
    bool Parse(int argc, char** argv, std::string* why);
    // The same from a scenario text alone (tests).
    bool ParseText(const std::string& text, std::string* why);

    const SimOptions& Options() const { return m_options; }
    const std::vector<DeviceSpec>& Devices() const { return m_devices; }
    static const char* Usage();

private:
    bool ApplySim(const std::map<std::string, std::string>& values, std::string* why);
    bool BuildDevices(std::string* why);
    bool ApplyDevice(DeviceSpec& spec, const std::map<std::string, std::string>& values, std::string* why) const;
    void Defaults(DeviceSpec& spec) const;

    IniFile m_ini;
    SimOptions m_options;
    std::vector<DeviceSpec> m_devices;
};

std::optional<std::uint32_t> ParseIpv4(const std::string& text); // host order

} // namespace odpsim
