#pragma once
// ODP on the wire, as a device reads and writes it: Ethernet framing, the 34-byte PDU header,
// the TLV list and the TLV dictionary.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace odpsim {

using Mac = std::array<std::uint8_t, 6>;

constexpr std::uint16_t kEtherType = 0xC1C1;
constexpr size_t kEthHeader = 14;
constexpr size_t kPduHeader = 34;
constexpr size_t kAuthOffset = 14;
constexpr std::uint16_t kAuthBit = 0x4000;

enum Code : std::uint16_t {
    kDiscoveryRequest = 0x8000,
    kDiscoveryResponse = 0x0001,
    kQueryRequest = 0x0002,
    kQueryResponse = 0x0003,
    kGetRequest = 0x4004,
    kGetResponse = 0x4005,
    kSetRequest = 0x4006,
    kSetResponse = 0x4007,
    kErrorResponse = 0x00FF,
};

// The exchange kinds of the dictionary's permission columns.
enum class Kind { Discovery, Query, Get, Set };

struct TlvInfo {
    std::uint8_t minLength;
    std::uint8_t maxLength;
    bool permitted[4]; // by Kind
};
constexpr int kTlvCount = 49;
// Dictionary row of a type; null for types above 48.
const TlvInfo* FindTlv(int type);

struct Tlv {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> value;
};

struct Pdu {
    std::uint16_t version = 1;
    std::uint16_t code = 0;
    Mac sender{};
    std::uint32_t transId = 0;
    std::array<std::uint8_t, 20> auth{};
    std::vector<Tlv> tlvs; // without the End TLV
};

// Parses a PDU whose TLV list ends with the End TLV; bytes after it (frame padding) are
// ignored and *used receives the PDU's real length. Empty on any malformation (reason in why).
std::optional<Pdu> ParsePdu(const std::uint8_t* data, size_t n, size_t* used, std::string* why);
// Header, TLVs and the End TLV; the auth field as the PDU holds it.
std::vector<std::uint8_t> EncodePdu(const Pdu& pdu);
std::vector<std::uint8_t> BuildFrame(const Mac& dst, const Mac& src, const std::vector<std::uint8_t>& pdu);

std::string MacText(const Mac& mac, char sep = ':');
std::optional<Mac> ParseMac(const std::string& text);

} // namespace odpsim
