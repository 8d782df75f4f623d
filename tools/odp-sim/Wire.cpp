/*
 * Translates between ODP bytes and the Pdu structure, and between MAC addresses and text. A PDU is
 * a fixed header followed by TLVs, each a type byte, a length byte and the value, closed by an End
 * TLV of two zero bytes; numbers are big-endian. The dictionary gives each type's length range and
 * the requests it may appear in. Parsing checks only the structure, so applying the dictionary
 * through FindTlv is left to the caller.
 */
#include "tools/odp-sim/Wire.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace odpsim {
namespace {

// min, max, {discovery, query, get, set}
constexpr TlvInfo kDictionary[kTlvCount] = {
    {0, 0, {true, true, true, true}},      // 0 End of PDU
    {2, 255, {false, false, false, false}}, // 1 Error
    {1, 255, {true, true, true, false}},    // 2 Capabilities
    {6, 6, {true, true, true, false}},      // 3 System MAC
    {1, 255, {true, true, true, false}},    // 4 Device Model
    {1, 255, {true, true, true, false}},    // 5 FW Version
    {2, 2, {true, true, true, true}},       // 6 DHCP Setting
    {4, 4, {true, true, true, true}},       // 7 IPv4 Address
    {4, 4, {true, true, true, true}},       // 8 IPv4 Netmask
    {4, 4, {true, true, true, true}},       // 9 IPv4 Gateway
    {4, 4, {true, true, true, true}},       // 10 DNS 1
    {4, 4, {true, true, true, true}},       // 11 DNS 2
    {4, 4, {true, true, true, true}},       // 12 NTP 1
    {1, 255, {true, true, true, true}},     // 13 NTP 1 name
    {1, 255, {false, false, true, true}},   // 14 SNMP GET community
    {1, 255, {false, false, true, true}},   // 15 SNMP SET community
    {1, 255, {true, true, true, true}},     // 16 SNMP TRAP community
    {4, 4, {true, true, true, true}},       // 17 SNMP TRAP server
    {4, 4, {true, true, true, true}},       // 18 Syslog 1
    {1, 255, {true, true, true, true}},     // 19 Syslog 1 name
    {4, 4, {true, true, true, true}},       // 20 Syslog 2
    {1, 255, {true, true, true, true}},     // 21 Syslog 2 name
    {1, 255, {true, true, true, true}},     // 22 System Name
    {4, 255, {false, false, false, true}},  // 23 Password
    {1, 255, {true, true, true, true}},     // 24 Location
    {0, 0, {false, false, false, true}},    // 25 DHCP renew
    {0, 0, {false, false, false, true}},    // 26 Reboot
    {2, 2, {false, false, false, true}},    // 27 Locator LED flash
    {1, 255, {true, true, true, false}},    // 28 Web GUI URL
    {1, 255, {true, true, true, false}},    // 29 F/W upgrade info 1
    {1, 255, {true, true, true, false}},    // 30 F/W upgrade info 2
    {1, 255, {false, false, false, true}},  // 31 TFTP F/W upgrade
    {0, 0, {false, false, false, true}},    // 32 Reboot after upgrade
    {2, 2, {true, true, true, false}},      // 33 Device Type
    {0, 0, {false, false, false, true}},    // 34 Explicit Save
    {2, 2, {true, true, true, false}},      // 35 AP mode
    {0, 0, {false, false, false, true}},    // 36 Reset to default
    {4, 4, {true, true, true, false}},      // 37 Uptime
    {2, 2, {true, true, true, false}},      // 38 DHCP Status
    {2, 2, {true, true, true, true}},       // 39 Locator LED Control
    {4, 4, {true, true, true, true}},       // 40 Locator LED Setting
    {1, 255, {false, false, true, false}},  // 41 Serial Number
    {1, 255, {true, true, true, false}},    // 42 HW Version
    {1, 2, {true, true, true, false}},      // 43 Password Security
    {1, 255, {true, true, false, false}},   // 44 Salt
    {2, 2, {true, true, true, true}},       // 45 Skyvane
    {1, 255, {true, true, true, true}},     // 46 AC Discovery
    {16, 16, {true, true, true, false}},    // 47 IPv6 link-local
    {16, 16, {true, true, true, true}},     // 48 IPv6 global
};

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

} // namespace

// The type is the row number in kDictionary, so rows must stay in type order without gaps. A type
// outside the table gives null.
const TlvInfo* FindTlv(int type) { return type >= 0 && type < kTlvCount ? &kDictionary[type] : nullptr; }

// Copies the header fields, then walks the TLVs until the End TLV. TLVs keep their order, and
// duplicates and unknown types are kept too. *used is set only on success and excludes whatever
// follows the End TLV, such as Ethernet padding.
std::optional<Pdu> ParsePdu(const std::uint8_t* data, size_t n, size_t* used, std::string* why) {
    auto fail = [&](const char* reason) -> std::optional<Pdu> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // This one check covers the fixed-offset header reads below; the loop then checks each TLV
    // before touching it.
    if (n < kPduHeader + 2) return fail("shorter than a header and an End TLV");
    Pdu pdu;
    pdu.version = Get16(data);
    pdu.code = Get16(data + 2);
    std::copy(data + 4, data + 10, pdu.sender.begin());
    pdu.transId = static_cast<std::uint32_t>(data[10]) << 24 | static_cast<std::uint32_t>(data[11]) << 16 |
                  static_cast<std::uint32_t>(data[12]) << 8 | data[13];
    std::copy(data + kAuthOffset, data + kAuthOffset + 20, pdu.auth.begin());
    if (pdu.version != 1) return fail("version is not 1");
    size_t pos = kPduHeader;
    for (;;) {
        if (pos + 2 > n) return fail("TLV list does not end with the End TLV");
        const std::uint8_t type = data[pos], len = data[pos + 1];
        if (type == 0) {
            if (len != 0) return fail("End TLV with a length");
            if (used) *used = pos + 2;
            return pdu;
        }
        // The length byte comes from the sender, so it is checked before the value is copied. With
        // 5 bytes left, a TLV of length 4 needs 2 + 4 = 6 and is refused.
        if (pos + 2 + len > n) return fail("TLV runs past the end");
        pdu.tlvs.push_back({type, std::vector<std::uint8_t>(data + pos + 2, data + pos + 2 + len)});
        pos += 2 + len;
    }
}

// Sizes the buffer first, then fills it. The caller adds no End TLV to pdu.tlvs, just as ParsePdu
// leaves it out of its result.
std::vector<std::uint8_t> EncodePdu(const Pdu& pdu) {
    size_t n = kPduHeader + 2;
    // The length field is one byte, so longer values are cut: 300 bytes become 255 and take 257
    // with type and length. The loop below must cut the same way, or it would write past the
    // buffer.
    for (const Tlv& t : pdu.tlvs) n += 2 + std::min<size_t>(t.value.size(), 255);
    std::vector<std::uint8_t> out(n, 0);
    std::uint8_t* p = out.data();
    p[0] = static_cast<std::uint8_t>(pdu.version >> 8);
    p[1] = static_cast<std::uint8_t>(pdu.version);
    p[2] = static_cast<std::uint8_t>(pdu.code >> 8);
    p[3] = static_cast<std::uint8_t>(pdu.code);
    std::memcpy(p + 4, pdu.sender.data(), 6);
    // The shifts are 24, 16, 8 and 0, so 0x01020304 is written as 01 02 03 04.
    for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<std::uint8_t>(pdu.transId >> (24 - 8 * i));
    std::memcpy(p + kAuthOffset, pdu.auth.data(), 20);
    size_t pos = kPduHeader;
    for (const Tlv& t : pdu.tlvs) {
        const size_t len = std::min<size_t>(t.value.size(), 255);
        p[pos] = t.type;
        p[pos + 1] = static_cast<std::uint8_t>(len);
        // TLVs such as Reboot have no value, and an empty vector's data() may be null, which
        // memcpy must not be given.
        if (len) std::memcpy(p + pos + 2, t.value.data(), len);
        pos += 2 + len;
    }
    return out; // ends with the End TLV: the last two bytes stay 0
}

// Puts destination, source and EtherType before the PDU. Short frames are not padded here, so the
// size is exactly the header plus the PDU.
std::vector<std::uint8_t> BuildFrame(const Mac& dst, const Mac& src, const std::vector<std::uint8_t>& pdu) {
    std::vector<std::uint8_t> frame(kEthHeader + pdu.size());
    std::memcpy(frame.data(), dst.data(), 6);
    std::memcpy(frame.data() + 6, src.data(), 6);
    frame[12] = static_cast<std::uint8_t>(kEtherType >> 8);
    frame[13] = static_cast<std::uint8_t>(kEtherType);
    if (!pdu.empty()) std::memcpy(frame.data() + kEthHeader, pdu.data(), pdu.size());
    return frame;
}

std::string MacText(const Mac& mac, char sep) {
    // Six pairs of digits, five separators and the terminating zero make 18.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02x%c%02x%c%02x%c%02x%c%02x%c%02x", mac[0], sep, mac[1], sep, mac[2], sep, mac[3],
                  sep, mac[4], sep, mac[5]);
    return buf;
}

std::optional<Mac> ParseMac(const std::string& text) {
    Mac mac{};
    unsigned v[6];
    char s[5];
    // All 11 conversions, six numbers and five separators, must succeed. The separators are read
    // but not compared, so colons and dashes both work. A number may have one digit: 2:0:0:0:0:a
    // gives 02:00:00:00:00:0a. Two hex digits at most keep each number within a byte.
    if (std::sscanf(text.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &v[0], &s[0], &v[1], &s[1], &v[2], &s[2], &v[3],
                    &s[3], &v[4], &s[4], &v[5]) != 11)
        return std::nullopt;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(v[i]);
    return mac;
}

} // namespace odpsim
