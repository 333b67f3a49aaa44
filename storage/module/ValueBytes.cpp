/*
 * Reads value bytes, checking the sizes before the bytes they cover; ReadNumericRun decodes its
 * element count with SwapInt32.
 */
#include "ValueBytes.h"

#include <cstring>

namespace zwstorage {

uint32_t SwapInt32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

bool HoldsValueBytes(const uint8_t* block, int32_t blockSize, int32_t n)
{
    if (!block || blockSize < 4 || blockSize - 4 < n)
        return false;
    int32_t count;
    std::memcpy(&count, block, 4);
    return count >= n;
}

bool ReadNumericRun(const uint8_t* data, int32_t size, int32_t elementSize, NumericRun* run)
{
    if (!data || size < 4 || elementSize <= 0)
        return false;
    uint32_t raw;
    std::memcpy(&raw, data, 4);
    uint32_t count = SwapInt32(raw);
    // Multiplied in 64 bits: a count of 0x40000000 with 8-byte elements gives 0x200000000, where
    // 32 bits would wrap to 0 and pass the size check.
    uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize);
    if (count > 0x7FFFFFFFu || bytes > static_cast<uint64_t>(size - 4))
        return false;
    run->elements = data + 4;
    run->count = static_cast<int32_t>(count);
    return true;
}

} // namespace zwstorage
