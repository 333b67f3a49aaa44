// Reading and writing Zorwell values in place. Values lie packed, so every
// access goes through memcpy and may be unaligned.
#pragma once

#include "zwrt_api.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>

namespace numratypes {

template <typename T>
T Load(const void* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Store(void* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

inline HostHandle LoadHandle(const void* slot)
{
    return Load<HostHandle>(slot);
}

// Largest block that an engine handle can hold.
constexpr int64_t kMaxBlock = INT32_MAX;

// The elements of the array in a handle slot, as a descriptor of d
// dimensions describes it; none for a null handle or block, a negative
// dimension size, or an element count that cannot fit in a block.
struct ArrayBlock {
    const uint8_t* block;   // the dimension sizes, then the elements
    int dims;
    int64_t elements;       // product of all dimension sizes

    int32_t Size(int dim) const { return Load<int32_t>(block + 4 * dim); }
    const uint8_t* Elements() const { return block + 4 * dims; }
};

inline std::optional<ArrayBlock> ReadArray(const void* slot, int dims, int elementSize)
{
    HostHandle h = LoadHandle(slot);
    if (!h || !*h)
        return std::nullopt;
    ArrayBlock array{static_cast<const uint8_t*>(*h), dims, 1};
    for (int i = 0; i < dims; ++i) {
        int32_t size = array.Size(i);
        if (size < 0)
            return std::nullopt;
        array.elements *= size;
        if (4 * int64_t(dims) + array.elements * elementSize > kMaxBlock)
            return std::nullopt;
    }
    return array;
}

// The byte count of the string in a handle slot: 0 for a null handle, none
// for a handle without a block or with a negative count.
inline std::optional<int32_t> StringLength(const void* slot)
{
    HostHandle h = LoadHandle(slot);
    if (!h)
        return 0;
    if (!*h)
        return std::nullopt;
    int32_t length = Load<int32_t>(*h);
    if (length < 0)
        return std::nullopt;
    return length;
}

inline const uint8_t* StringBytes(const void* slot)
{
    return static_cast<const uint8_t*>(*LoadHandle(slot)) + 4;
}

} // namespace numratypes
