/*
 * Derives device identifiers from MAC addresses and keeps the configured group address. The
 * address is loaded once, by whichever accessor comes first, and later reads take no lock.
 */
#include "core/protocol/odp_frame.h"

#include "core/base/TulLog.h"
#include "core/base/ovSiteConfig.h"

#include <array>
#include <cstring>
#include <cwctype>
#include <string>

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

OdpGroupAddress g_OdpMulticastMac;

// Shifts left and indexes with bits 8 to 15 of h, starting from 0, so an ordinary CRC-32 routine
// gives different identifiers.
std::uint32_t HashMac(const std::uint8_t mac[6]) {
    std::uint32_t h = 0;
    for (int i = 0; i < 6; ++i) h = (h << 8) ^ kCrcTable[((h >> 8) ^ mac[i]) & 0xFF];
    return ~h;
}

bool OdpGroupAddress::Parse(const wchar_t* text, std::uint8_t out[6]) {
    return text && ovSiteConfig::ParseHexPairs(text, out, 6);
}

bool OdpGroupAddress::Reload() {
    std::lock_guard lock(m_lock);
    return LoadLocked();
}

// The caller must hold m_lock.
bool OdpGroupAddress::LoadLocked() const {
    std::wstring text = ovSiteConfig::Get().Value(L"ODP", L"GroupAddress");
    std::uint8_t mac[6] = {};
    // The lowest bit of the first byte marks a group address: 03 passes, 02 does not.
    bool valid = Parse(text.c_str(), mac) && (mac[0] & 1) != 0;
    if (!valid) {
        TulLog(0,
               L"ODP group address \"%s\" in [ODP] GroupAddress is not a multicast MAC address; discovery is "
               L"off",
               text);
        std::memset(mac, 0, sizeof mac);
    }
    std::memcpy(m_mac, mac, sizeof mac);
    m_valid = valid;
    // Stored last with release order, so a reader that sees true also sees m_mac and m_valid.
    m_loaded.store(true, std::memory_order_release);
    return valid;
}

void OdpGroupAddress::EnsureLoaded() const {
    if (m_loaded.load(std::memory_order_acquire)) return;
    std::lock_guard lock(m_lock);
    // Tested again because another thread may have loaded it while this one waited.
    if (!m_loaded.load(std::memory_order_relaxed)) LoadLocked();
}

OdpGroupAddress::operator const std::uint8_t*() const {
    EnsureLoaded();
    return m_mac;
}

bool OdpGroupAddress::IsValid() const {
    EnsureLoaded();
    return m_valid;
}

// The validity test keeps an all-zero MAC from matching an unset address.
bool IsOdpMulticastMac(const std::uint8_t mac[6]) {
    return g_OdpMulticastMac.IsValid() && std::memcmp(mac, g_OdpMulticastMac.Bytes(), 6) == 0;
}
