#pragma once
// One simulated device: its running and saved configuration, credentials, locator LED and
// reboot state, and its answers to the requests addressed to it.
#include "tools/odp-sim/DeviceSpec.h"
#include "tools/odp-sim/SiteValues.h"

#include <chrono>
#include <optional>
#include <string>

namespace odpsim {

using Clock = std::chrono::steady_clock;

class SimDevice {
public:
    struct Outcome {
        std::optional<Bytes> reply; // PDU to send back to the requester
        int delayMs = 0;
        int cutFrameTo = 0;         // > 0: send only this many frame bytes
        bool changed = false;       // state changed: dump it
        bool reboot = false;        // reboot once the reply is out
        std::string fetchUrl;       // fetch this firmware image by TFTP
        bool rebootAfterUpgrade = false;
    };

    SimDevice(DeviceSpec spec, const SiteValues& site, Clock::time_point now);

    // request: the parsed PDU; raw: its bytes (trimmed to its End TLV), for the authenticator.
    Outcome Handle(const Pdu& request, const Bytes& raw, Clock::time_point now);

    void GoDown(Clock::time_point until);
    bool IsDown(Clock::time_point now) const { return now < m_downUntil; }
    // Power-on after a reboot: the saved configuration becomes the running one.
    void Boot(Clock::time_point now);
    void StoreFirmware(const std::string& source, const Bytes& image);
    void FirmwareFailed(const std::string& source, const std::string& why);
    // Waiting for an FTP upload (set of TLV 32 without TLV 31).
    bool AwaitsUpload() const { return m_awaitUpload; }

    // The current administrator password; empty when the device keeps only a token.
    std::optional<std::string> Password() const {
        return m_cred.token ? std::nullopt : std::optional<std::string>(m_cred.password);
    }
    const Mac& Address() const { return m_spec.mac; }
    int Index() const { return m_spec.index; }
    const DeviceSpec& Spec() const { return m_spec; }
    // The running IPv4 address, 4 bytes in network order.
    Bytes Ipv4() const;
    std::string StateText(Clock::time_point now) const;
    std::string Tag() const; // for log lines

private:
    struct Credentials {
        std::string password;
        std::optional<std::string> token; // mode 2 after a change: the device keeps the token only
        // Keyed with the password text, as a requester that forgot the security word keys, until
        // the device answers TLV 43 again (mode 3 after a change, type 1 after a reset).
        bool keyedByText = false;
        std::uint8_t salt = 0;
        Bytes rawSalt;
    };
    using Config = std::map<int, Bytes>;

    int Mode() const;
    Bytes RequestKey(const Credentials& c) const;
    Bytes ReplyKey(const Credentials& c) const;
    Bytes Value(int type, Clock::time_point now) const;
    Bytes Reply(std::uint16_t code, const Pdu& request, std::vector<Tlv> tlvs, const Bytes* key) const;
    Bytes ErrorReply(const Pdu& request, int code, int failedType, const std::string& text) const;
    // The scripted fault: whether it selects this request, and the TLV it names.
    bool FaultSelects(const Pdu& request, Kind kind) const;
    const Tlv* FaultTlv(const Pdu& request) const;
    Outcome Respond(const Pdu& request, const Bytes& raw, Kind kind, const std::string& fault,
                    Clock::time_point now);
    Outcome Answer(const Pdu& request, Kind kind, Clock::time_point now);
    Outcome ApplySet(const Pdu& request, Clock::time_point now);
    std::optional<Credentials> NewCredentials(const Bytes& plain) const;
    Bytes NewReplyKey(const Credentials& next) const;
    void SetLocator(bool on, Clock::time_point now);
    bool AuthOk(const Pdu& request, const Bytes& raw) const;

    DeviceSpec m_spec;
    SiteValues m_site;
    Config m_running, m_saved;
    Credentials m_cred, m_savedCred;
    Clock::time_point m_bootTime, m_ledUntil{}, m_downUntil{};
    bool m_awaitUpload = false;
    int m_reboots = 0, m_renewals = 0, m_saves = 0, m_setsApplied = 0, m_resets = 0, m_authFailures = 0;
    int m_setsReceived = 0, m_faultHits = 0;
    std::string m_fwSource, m_fwSha256, m_fwError;
    size_t m_fwBytes = 0;
    int m_fwCount = 0;
};

} // namespace odpsim
