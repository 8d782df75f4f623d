#pragma once
// ODP on the wire: Ethernet framing, the 34-byte PDU header, the PDU codes, the device
// identifier and the ODP group address.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

inline constexpr std::uint16_t ODP_ETHERTYPE = 0xC1C1;
inline constexpr std::uint32_t ODP_ETH_HEADER_SIZE = 14;
inline constexpr std::uint32_t ODP_MAC_SIZE = 6;

inline constexpr std::uint32_t ODP_HEADER_SIZE = 34;
inline constexpr std::uint32_t ODP_MAX_PDU = 2048;
inline constexpr std::uint16_t ODP_VERSION = 1;

// Header field offsets from the start of the PDU.
inline constexpr std::uint32_t ODP_OFF_VERSION = 0;
inline constexpr std::uint32_t ODP_OFF_CODE = 2;
inline constexpr std::uint32_t ODP_OFF_MY_ADDRESS = 4;
inline constexpr std::uint32_t ODP_OFF_TRANS_ID = 10;
inline constexpr std::uint32_t ODP_OFF_AUTH = 14;
inline constexpr std::uint32_t ODP_AUTH_SIZE = 20;

// PDU codes.
inline constexpr std::uint16_t ODP_DISCOVERY_REQUEST = 0x8000;
inline constexpr std::uint16_t ODP_DISCOVERY_RESPONSE = 0x0001;
inline constexpr std::uint16_t ODP_QUERY_REQUEST = 0x0002;
inline constexpr std::uint16_t ODP_QUERY_RESPONSE = 0x0003;
inline constexpr std::uint16_t ODP_GET_REQUEST = 0x4004;
inline constexpr std::uint16_t ODP_GET_RESPONSE = 0x4005;
inline constexpr std::uint16_t ODP_SET_REQUEST = 0x4006;
inline constexpr std::uint16_t ODP_SET_RESPONSE = 0x4007;
inline constexpr std::uint16_t ODP_ERROR_RESPONSE = 0x00FF;
// The one code bit that says the auth field is filled and checked.
inline constexpr std::uint16_t ODP_CODE_AUTH = 0x4000;

// Big-endian field access.
inline std::uint16_t odp_get_be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t odp_get_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void odp_put_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void odp_put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Device identifier of a 6-byte MAC; 0 means no device.
std::uint32_t HashMac(const std::uint8_t mac[6]);

// The ODP group address, read from the site configuration ([ODP] GroupAddress, six hex
// pairs such as 03:00:5e:c1:c1:01) on first use. A missing, malformed or non-multicast
// setting is refused with a log line; the address then stays all zero and invalid.
class OdpGroupAddress {
  public:
    // The six bytes (all zero while invalid).
    operator const std::uint8_t*() const;
    const std::uint8_t* Bytes() const { return *this; }
    bool IsValid() const;
    // Reads the setting again (after ovSiteConfig::Reload, at start-up or in tests, while no
    // other thread reads the address); false when it was refused.
    bool Reload();

    // Parses "xx:xx:xx:xx:xx:xx" (or '-' separated) into out; false for anything else.
    static bool Parse(const wchar_t* text, std::uint8_t out[6]);

  private:
    void EnsureLoaded() const;
    bool LoadLocked() const;

    mutable std::mutex m_lock;
    mutable std::atomic<bool> m_loaded{false};
    mutable bool m_valid = false;
    mutable std::uint8_t m_mac[6] = {};
};

extern OdpGroupAddress g_OdpMulticastMac;

// True when the 6 bytes equal a valid g_OdpMulticastMac.
bool IsOdpMulticastMac(const std::uint8_t mac[6]);
