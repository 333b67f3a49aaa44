/*
 * Writes and checks the fixed header of the saved view state. The reader accepts a header only if
 * its length, class id and sort key all pass, and it stores the key last, so a refusal changes
 * nothing for the caller.
 */
#include "view_state.h"

#include <cstring>

namespace zwshell {

const uint8_t kViewStateClassId[16] = {0x25, 0xB8, 0xF3, 0x99, 0xAB, 0xBD, 0x31, 0x42,
                                       0x8E, 0xDB, 0x5A, 0x36, 0x9C, 0x2A, 0x2F, 0x80};

namespace {

// Writing byte by byte fixes the order independently of the processor: 5 becomes 5, 0, 0, 0.
void PutLE32(uint8_t* p, int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetLE32(const uint8_t* p)
{
    // Each byte is widened to unsigned before shifting, so a high top byte cannot overflow a
    // signed int.
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

} // namespace

void WriteViewStateHeader(uint8_t* header, int32_t sortKey, int32_t columnCount)
{
    std::memcpy(header, kViewStateClassId, sizeof kViewStateClassId);
    PutLE32(header + 16, sortKey);
    PutLE32(header + 20, columnCount);
}

bool ReadViewStateSortKey(const uint8_t* bytes, size_t size, int32_t* sortKey)
{
    if (!bytes || size < kViewStateHeaderSize || std::memcmp(bytes, kViewStateClassId, sizeof kViewStateClassId) != 0)
        return false;
    int32_t key = GetLE32(bytes + 16);
    if (key < 0 || key > kHighestSortKey)
        return false;
    *sortKey = key;
    return true;
}

} // namespace zwshell
