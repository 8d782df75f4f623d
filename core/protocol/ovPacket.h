#pragma once
// One Ethernet frame: 14-byte Ethernet header, then the ODP PDU.
#include <cstdint>

struct ovEthHeader {
    std::uint8_t dest[6];
    std::uint8_t source[6];
    std::uint8_t type[2];
};
static_assert(sizeof(ovEthHeader) == 14);

class ovPacket {
  public:
    explicit ovPacket(std::uint32_t capacity);
    virtual ~ovPacket();
    ovPacket(const ovPacket&) = delete;
    ovPacket& operator=(const ovPacket&) = delete;

    virtual void Clear();
    // Start of the PDU (byte 14); null when the frame is shorter than 14 bytes.
    virtual std::uint8_t* GetPayload() const;
    // Byte-swaps the EtherType field in place (host to network when toNetwork) and returns
    // the new value; 0 when the frame has no EtherType field.
    virtual std::uint16_t SwapEtherType(bool toNetwork);
    virtual bool AppendPacket(const ovPacket& other);
    virtual bool AppendFill(std::uint8_t byte, std::uint32_t count);
    virtual bool Append(const std::uint8_t* bytes, std::uint32_t n);
    // BuildFrame with the other packet's PDU.
    virtual bool CopyFrame(const std::uint8_t dest[6], const std::uint8_t source[6], const ovPacket& other);
    virtual bool BuildFrame(const std::uint8_t dest[6], const std::uint8_t source[6], const std::uint8_t* pdu,
                            std::uint32_t n);
    // Copies min(max, length - offset) bytes; -1 for an empty packet, 0 at or past the end.
    virtual int Read(std::uint8_t* out, std::uint32_t max, std::uint32_t offset) const;
    // The same on the PDU part; -1 when the PDU is empty.
    virtual int ReadPayload(std::uint8_t* out, std::uint32_t max, std::uint32_t offset) const;
    virtual bool Assign(const ovPacket& other);
    // Stores the text with its NUL; the length excludes the NUL.
    virtual bool AssignString(const char* text);
    virtual bool Assign(const std::uint8_t* bytes, std::uint32_t n);
    // EtherType 0xC1C1 and at least 14 bytes.
    virtual bool IsOdpFrame() const;

    std::uint8_t* GetData() const { return m_pData; }
    std::uint32_t GetLength() const { return m_nLength; }
    std::uint32_t GetCapacity() const { return m_nCapacity; }
    // The Ethernet header; null when the frame is shorter than 14 bytes.
    const ovEthHeader* GetEthHeader() const;
    // length - 14, or 0 for a frame shorter than 14 bytes.
    std::uint32_t GetPayloadLength() const;
    void SetLength(std::uint32_t n);
    bool Reserve(std::uint32_t n);

  private:
    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_nLength = 0;
    std::uint32_t m_nCapacity = 0;
};
