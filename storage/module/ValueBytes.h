// The bytes of values that the engine hands in, read as plain bytes (no
// Windows header), so that the reading can also be built natively.
#pragma once

#include <cstdint>

namespace zwstorage {

// Reverses the four bytes.
uint32_t SwapInt32(uint32_t value);

// Whether a value's block of blockSize bytes (its int32 byte count, then
// the data bytes) holds n data bytes, both by its size and by its count.
// The count is read only from a block that holds it.
bool HoldsValueBytes(const uint8_t* block, int32_t blockSize, int32_t n);

// A numeric run as DataObjSetArray takes it: the data bytes of a value
// (behind its own int32 byte count) hold a big-endian element count and
// then the elements, packed.
struct NumericRun {
    const uint8_t* elements;
    int32_t count;
};

// Reads the run from `size` data bytes with elements of `elementSize`
// bytes; false when the bytes cannot hold the count or the elements that it
// claims (the byte count of the run would overflow included).
bool ReadNumericRun(const uint8_t* data, int32_t size, int32_t elementSize, NumericRun* run);

} // namespace zwstorage
