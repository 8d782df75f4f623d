/*
 * Keeps one Ethernet frame in a growable byte array and builds, extends, copies and reads it.
 * BuildFrame writes the 14-byte header and hands the PDU to Append, which gets its room from
 * ovByteStorage. Clear resets only the length, so the storage is reused and old bytes stay in it
 * until overwritten. The payload and header accessors go by the length, and the pointers they
 * return stop being valid once the storage grows.
 */
#include "core/protocol/ovPacket.h"

#include "core/protocol/odp_frame.h"
#include "core/protocol/ovByteStorage.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

ovPacket::ovPacket(std::uint32_t capacity) {
    m_pData = ovByteStorage::Allocate(capacity, &m_nCapacity);
}

ovPacket::~ovPacket() {
    ovByteStorage::Free(&m_pData, &m_nCapacity);
    m_nLength = 0;
}

void ovPacket::Clear() {
    m_nLength = 0;
}

std::uint8_t* ovPacket::GetPayload() const {
    return m_nLength >= ODP_ETH_HEADER_SIZE ? m_pData + ODP_ETH_HEADER_SIZE : nullptr;
}

std::uint32_t ovPacket::GetPayloadLength() const {
    return m_nLength >= ODP_ETH_HEADER_SIZE ? m_nLength - ODP_ETH_HEADER_SIZE : 0;
}

const ovEthHeader* ovPacket::GetEthHeader() const {
    return m_nLength >= ODP_ETH_HEADER_SIZE ? reinterpret_cast<const ovEthHeader*>(m_pData) : nullptr;
}

// On a little-endian host the bytes 08 00 become 00 08 and the result is 0x0800. On a big-endian
// host nothing changes.
std::uint16_t ovPacket::SwapEtherType(bool toNetwork) {
    if (m_nLength < ODP_ETH_HEADER_SIZE) return 0;
    std::uint16_t v;
    std::memcpy(&v, m_pData + 12, 2);
    v = toNetwork ? htons(v) : ntohs(v);
    std::memcpy(m_pData + 12, &v, 2);
    return v;
}

bool ovPacket::AppendPacket(const ovPacket& other) {
    return other.m_nLength == 0 || Append(other.m_pData, other.m_nLength);
}

bool ovPacket::AppendFill(std::uint8_t byte, std::uint32_t count) {
    // A single byte goes through Append, whose growth by halves avoids a reallocation per byte;
    // larger fills reserve exactly what they need.
    if (count == 1) return Append(&byte, 1);
    if (count == 0) return true;
    std::uint64_t need = std::uint64_t{m_nLength} + count;
    // The sum is formed in 64 bits, so a total beyond 32 bits is refused instead of wrapping to a
    // small size.
    if (need > UINT32_MAX || !Reserve(static_cast<std::uint32_t>(need))) return false;
    std::memset(m_pData + m_nLength, byte, count);
    m_nLength += count;
    return true;
}

bool ovPacket::Append(const std::uint8_t* bytes, std::uint32_t n) {
    if (!bytes) return false;
    if (n == 0) return true;
    if (bytes >= m_pData && bytes < m_pData + m_nCapacity) {
        // The source lies in our own storage, which growing may move.
        std::vector<std::uint8_t> copy(bytes, bytes + n);
        // The copy lies outside this storage, so the call recurses only once.
        return Append(copy.data(), n);
    }
    if (!ovByteStorage::Grow(&m_pData, &m_nCapacity, std::uint64_t{m_nLength} + n)) return false;
    std::memmove(m_pData + m_nLength, bytes, n);
    m_nLength += n;
    return true;
}

bool ovPacket::CopyFrame(const std::uint8_t dest[6], const std::uint8_t source[6], const ovPacket& other) {
    // A copy, since other may be this packet.
    std::vector<std::uint8_t> pdu;
    if (const std::uint8_t* p = other.GetPayload()) pdu.assign(p, p + other.GetPayloadLength());
    // Append refuses a null pointer even for zero bytes, so an empty PDU needs a real address to
    // yield a header-only frame.
    static const std::uint8_t kEmpty = 0;
    return BuildFrame(dest, source, pdu.empty() ? &kEmpty : pdu.data(),
                      static_cast<std::uint32_t>(pdu.size()));
}

bool ovPacket::BuildFrame(const std::uint8_t dest[6], const std::uint8_t source[6], const std::uint8_t* pdu,
                          std::uint32_t n) {
    Clear();
    // Reserving the header first lets the copies below write straight into the storage. If the PDU
    // cannot be appended afterwards, the packet keeps its 14-byte header.
    if (!Reserve(ODP_ETH_HEADER_SIZE)) return false;
    std::memcpy(m_pData, dest, 6);
    std::memcpy(m_pData + 6, source, 6);
    m_pData[12] = ODP_ETHERTYPE >> 8;
    m_pData[13] = ODP_ETHERTYPE & 0xFF;
    m_nLength = ODP_ETH_HEADER_SIZE;
    return Append(pdu, n);
}

int ovPacket::Read(std::uint8_t* out, std::uint32_t max, std::uint32_t offset) const {
    if (m_nLength == 0) return -1;
    if (offset >= m_nLength) return 0;
    std::uint32_t n = m_nLength - offset < max ? m_nLength - offset : max;
    std::memcpy(out, m_pData + offset, n);
    return static_cast<int>(n);
}

// A frame of exactly 14 bytes gives -1. For a 20-byte frame, offset 4 and max 10 copy the last 2
// bytes.
int ovPacket::ReadPayload(std::uint8_t* out, std::uint32_t max, std::uint32_t offset) const {
    std::uint32_t payload = GetPayloadLength();
    if (payload == 0) return -1;
    if (offset >= payload) return 0;
    std::uint32_t n = payload - offset < max ? payload - offset : max;
    std::memcpy(out, m_pData + ODP_ETH_HEADER_SIZE + offset, n);
    return static_cast<int>(n);
}

bool ovPacket::Assign(const ovPacket& other) {
    // Without this test, Clear would drop the packet's own content before it could be copied.
    if (&other == this) return true;
    Clear();
    return other.m_nLength == 0 || Append(other.m_pData, other.m_nLength);
}

bool ovPacket::AssignString(const char* text) {
    if (!text) return false;
    std::uint32_t n = static_cast<std::uint32_t>(std::strlen(text));
    Clear();
    // The NUL is appended as data and then left outside the length, so a later Append overwrites
    // it.
    if (!Append(reinterpret_cast<const std::uint8_t*>(text), n + 1)) return false;
    m_nLength = n;
    return true;
}

bool ovPacket::Assign(const std::uint8_t* bytes, std::uint32_t n) {
    Clear();
    return Append(bytes, n);
}

bool ovPacket::IsOdpFrame() const {
    return m_nLength >= ODP_ETH_HEADER_SIZE && m_pData[12] == (ODP_ETHERTYPE >> 8) &&
           m_pData[13] == (ODP_ETHERTYPE & 0xFF);
}

void ovPacket::SetLength(std::uint32_t n) {
    // Clamps without growing: at capacity 64 a request for 100 gives 64, so a longer frame needs
    // Reserve first.
    m_nLength = n < m_nCapacity ? n : m_nCapacity;
}

bool ovPacket::Reserve(std::uint32_t n) {
    return ovByteStorage::Reserve(&m_pData, &m_nCapacity, n);
}
