/*
 * Checks and reads one identifier from raw bytes. The length tests come before the reads they
 * protect, the name's units are examined next, and out is written only after the last check has
 * passed.
 */
#include "item_id_bytes.h"

#include <cstring>

namespace zwshell {
namespace {

template <typename T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

uint16_t ItemIdCb(const uint8_t* bytes)
{
    return Read<uint16_t>(bytes);
}

bool ParseItemIdBytes(const uint8_t* bytes, size_t available, ItemIdBytes& out)
{
    if (!bytes || available < 20)
        return false;
    uint16_t cb = ItemIdCb(bytes);
    if (cb < 20 || cb % 2 != 0 || cb > 20 + 2 * kMaxItemName || cb > available)
        return false;
    // A three-unit name gives cb 26, so n is 3 and its terminating unit lies at offset 22.
    size_t n = (cb - 20u) / 2;
    const uint8_t* name = bytes + kItemNameOffset;
    if (Read<uint16_t>(name + 2 * n) != 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Read<uint16_t>(name + 2 * i) == 0)
            return false;
    out.size = Read<uint32_t>(bytes + 4);
    out.date = Read<uint16_t>(bytes + 8);
    out.time = Read<uint16_t>(bytes + 10);
    out.flags = Read<uint32_t>(bytes + 12);
    out.nameLength = n;
    return true;
}

} // namespace zwshell
