#pragma once
// Growable byte string that keeps a 0 byte after its data, so it reads as 8-bit text.
#include <cstdint>

class ovBuffer {
  public:
    explicit ovBuffer(std::uint32_t capacity);
    virtual ~ovBuffer();
    ovBuffer(const ovBuffer&) = delete;
    ovBuffer& operator=(const ovBuffer&) = delete;

    virtual void Clear();
    // Appends the other buffer's bytes (does not clear first).
    virtual bool AppendBuffer(const ovBuffer& other);
    virtual bool Append(const std::uint8_t* bytes, std::uint32_t n);

    std::uint8_t* GetData() const { return m_pData; }
    std::uint32_t GetLength() const { return m_nLength; }
    std::uint32_t GetCapacity() const { return m_nCapacity; }
    // length := min(n, capacity).
    void SetLength(std::uint32_t n);
    // Grows the storage to exactly n bytes when n exceeds the capacity.
    bool Reserve(std::uint32_t n);
    // Clear, then append.
    bool Set(const std::uint8_t* bytes, std::uint32_t n);
    // The content as NUL-terminated text; "" when there is no storage.
    const char* GetString();

  private:
    std::uint8_t* m_pData = nullptr;
    std::uint32_t m_nLength = 0;
    std::uint32_t m_nCapacity = 0;
};
