#include "core/protocol/ovBuffer.h"

#include "core/protocol/ovByteStorage.h"

#include <cstring>
#include <vector>

ovBuffer::ovBuffer(std::uint32_t capacity) {
    m_pData = ovByteStorage::Allocate(capacity, &m_nCapacity);
}

ovBuffer::~ovBuffer() {
    ovByteStorage::Free(&m_pData, &m_nCapacity);
    m_nLength = 0;
}

void ovBuffer::Clear() {
    m_nLength = 0;
}

bool ovBuffer::AppendBuffer(const ovBuffer& other) {
    return other.m_nLength == 0 || Append(other.m_pData, other.m_nLength);
}

bool ovBuffer::Append(const std::uint8_t* bytes, std::uint32_t n) {
    if (!bytes) return false;
    if (n == 0) return true;
    if (bytes >= m_pData && bytes < m_pData + m_nCapacity) {
        // The source lies in our own storage, which growing may move.
        std::vector<std::uint8_t> copy(bytes, bytes + n);
        return Append(copy.data(), n);
    }
    // One byte more than the data, for the trailing NUL.
    if (!ovByteStorage::Grow(&m_pData, &m_nCapacity, std::uint64_t{m_nLength} + n + 1)) return false;
    std::memmove(m_pData + m_nLength, bytes, n);
    m_nLength += n;
    m_pData[m_nLength] = 0;
    return true;
}

void ovBuffer::SetLength(std::uint32_t n) {
    m_nLength = n < m_nCapacity ? n : m_nCapacity;
}

bool ovBuffer::Reserve(std::uint32_t n) {
    return ovByteStorage::Reserve(&m_pData, &m_nCapacity, n);
}

bool ovBuffer::Set(const std::uint8_t* bytes, std::uint32_t n) {
    Clear();
    return Append(bytes, n);
}

const char* ovBuffer::GetString() {
    if (!m_pData) return "";
    // A buffer filled up to its capacity through SetLength gets one byte more for the NUL.
    if (m_nLength == m_nCapacity && !Reserve(m_nCapacity + 1)) return "";
    m_pData[m_nLength] = 0;
    return reinterpret_cast<const char*>(m_pData);
}
