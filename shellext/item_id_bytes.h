// The bytes of one item identifier of a library entry (little-endian): cb,
// a reserved word, size, DOS date and time, flags, then the UTF-16 name with
// its terminating unit, a padding unit and the list's terminator. Plain
// functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zwshell {

constexpr int kMaxItemName = 260;
constexpr size_t kItemNameOffset = 16;

// The fields of an identifier as read; the name lies at kItemNameOffset.
struct ItemIdBytes {
    uint32_t size;
    uint16_t date;
    uint16_t time;
    uint32_t flags;
    size_t nameLength; // UTF-16 units, the terminating unit not counted
};

// The cb word at the start of an identifier (0 for the list's terminator).
uint16_t ItemIdCb(const uint8_t* bytes);

// Checks an identifier that came from outside and reads it: cb is even, at
// least 20, at most 20 + 2 * kMaxItemName and within available; the name
// ends in a 0 unit just in front of the padding and holds no other.
bool ParseItemIdBytes(const uint8_t* bytes, size_t available, ItemIdBytes& out);

} // namespace zwshell
