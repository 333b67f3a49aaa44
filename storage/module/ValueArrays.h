// The value arrays that the property exports hand out: a ValueArray of
// one value and the failure value.
#pragma once

#include "Refnums.h"

#include <cstdint>

namespace zwstorage {

// The n data bytes of a value (behind its int32 byte count).
inline uint8_t* ValueData(HostHandle value)
{
    return static_cast<uint8_t*>(*value) + 4;
}
// The bytes that a value's block holds behind its int32 byte count, whatever
// that count says.
inline int32_t ValueBlockBytes(HostHandle value)
{
    return AZGetHandleSize(value) - 4;
}

// Frees the array in out (when live) and puts a new one-element ValueArray
// there whose value holds n zero bytes, allocated with n + 5 bytes. The new
// value handle; a handle that cannot be made ends the work with -2568 (out
// then holds what could be made).
HostHandle NewValueArray(HandleArray* out, int32_t n);

// Frees the array in out (when live) and writes the failure value: one
// element of four zero bytes, each allocation only after the one before it.
void WriteFailureValue(HandleArray* out);

} // namespace zwstorage
