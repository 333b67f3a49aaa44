// The engine's strings and one-dimensional arrays as this library reads,
// resizes and fills them, and the texts that pass between strings and the
// driver's text buffers. Every resize is checked: when the engine cannot
// resize a handle, nothing is written into its old block.
#pragma once

#include "zwrt_api.h"

#include <cstdint>

namespace zwvxi {

#pragma pack(push, 1)
// The block behind a one-dimensional HostArrayHandle: the element count,
// then the elements.
struct HostArrayBlock {
    int32_t count;
    uint8_t elements[1];
};
#pragma pack(pop)
using HostArrayHandle = HostArrayBlock**;

constexpr int32_t kCountBytes = 4;

// Resizes a string or array handle to bytes behind its count; false (the
// handle as it was) when the handle is null or the engine cannot resize it.
bool ResizeHostHandle(void* handle, int32_t bytes);

// Replaces a host string's text (no terminator); false, with the string
// left as it was, when the engine cannot resize it.
bool WriteHostString(HostStringHandle string, const void* bytes, int32_t count);

// Copies a string's text into a driver's text buffer of size bytes, cut to
// the size - 1 characters in front of the terminator (a negative count
// counts as 0), and terminates it.
void CutText(HostStringHandle string, char* buffer, int32_t size);

// Takes the text that the driver wrote into a buffer of size bytes: the
// buffer's last byte is forced to the terminator first, so that at most
// size - 1 characters are taken. False, with the string left as it was,
// when the engine cannot resize it.
bool TakeText(char* buffer, int32_t size, HostStringHandle string);

// An array's element count, or -1 for a null handle or block.
int32_t ArrayCount(HostArrayHandle array);

// Whether the array holds at least count elements: false for a negative
// count and for a null handle or block.
bool ArrayHolds(HostArrayHandle array, int32_t count);

// The array resized to count elements of width bytes, with count stored;
// false (the array as it was) for a negative count, a size beyond 32 bits
// or a failed resize.
bool ResizeArray(HostArrayHandle array, int32_t count, int32_t width);

inline uint8_t* ArrayElements(HostArrayHandle array)
{
    return (*array)->elements;
}

} // namespace zwvxi
