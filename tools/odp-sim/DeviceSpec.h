#pragma once
// What one simulated device is at power-on: its values, credentials and scripted faults.
#include "tools/odp-sim/Crypto.h"
#include "tools/odp-sim/Wire.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace odpsim {

struct FaultSpec {
    // "" none; "silent": never answers; "late": answers after delayMs; "error": error
    // replies with errorCode and errorText; "badauth": authenticated replies carry a wrong
    // authenticator; "short": replies cut to shortLength frame bytes; "noreply": carries the
    // request out but sends no reply.
    std::string kind;
    std::set<Kind> on{Kind::Discovery, Kind::Query, Kind::Get, Kind::Set};
    std::vector<std::uint8_t> tlvs; // not empty: only requests that carry one of these types
    int count = 0;                  // > 0: only the first count requests selected so far
    int delayMs = 0;
    int errorCode = 3;
    std::string errorText = "Operation failed";
    int shortLength = 20;
};

struct DeviceSpec {
    int index = 0; // 1-based
    Mac mac{};
    std::map<int, Bytes> values;      // TLV values in wire form, by type (the factory configuration)
    std::vector<std::uint8_t> tlvs;   // supported types, as the Capabilities TLV lists them
    std::string password;
    int mode = 0;                     // password-security mode 0..4
    std::uint16_t securityWord = 0;   // TLV 43
    std::uint8_t salt = 1;            // modes 1 to 3
    Bytes rawSalt;                    // mode 4
    FaultSpec fault;
    int rebootMs = 12000;             // silent time of a reboot
    bool ftp = false;                 // firmware upgrade by FTP upload
    std::string ftpAddress;           // where its FTP server listens
    int ftpPort = 21;
    std::string ftpFolder = "fw";     // the upload folder below the login folder; empty: none
    std::optional<std::string> ftpPassword; // the FTP account's own password instead of the device's
    std::optional<Mac> sender;        // a broken or hostile device: the address its replies come from

    bool Supports(int type) const;
};

} // namespace odpsim
