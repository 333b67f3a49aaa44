/*
 * Resizes the engine's strings and arrays and moves text between strings and char buffers. Every
 * resize goes through ResizeHostHandle, which adds the count's 4 bytes; count and content are
 * written only after it succeeds, through the handle again, because the block may have moved.
 */
#include "host_data.h"

#include <algorithm>
#include <limits>

namespace zwvxi {

bool ResizeHostHandle(void* handle, int32_t bytes)
{
    auto h = static_cast<HostHandle>(handle);
    if (!h || bytes < 0 || bytes > std::numeric_limits<int32_t>::max() - kCountBytes)
        return false;
    return DSSetHandleSize(h, bytes + kCountBytes) == 0 && *h;
}

bool WriteHostString(HostStringHandle string, const void* bytes, int32_t count)
{
    if (!ResizeHostHandle(string, count))
        return false;
    (*string)->cnt = count;
    MoveBlock(bytes, (*string)->str, count);
    return true;
}

void CutText(HostStringHandle string, char* buffer, int32_t size)
{
    // With size 8 and a count of 20, n is 7 and buffer[7] takes the terminator. size must be at
    // least 1.
    int32_t n = std::clamp<int32_t>((*string)->cnt, 0, size - 1);
    MoveBlock((*string)->str, buffer, n);
    buffer[n] = '\0';
}

bool TakeText(char* buffer, int32_t size, HostStringHandle string)
{
    buffer[size - 1] = '\0';
    int32_t n = StrLen(reinterpret_cast<const uint8_t*>(buffer));
    return WriteHostString(string, buffer, n);
}

int32_t ArrayCount(HostArrayHandle array)
{
    return array && *array ? (*array)->count : -1;
}

bool ArrayHolds(HostArrayHandle array, int32_t count)
{
    return count >= 0 && ArrayCount(array) >= count;
}

bool ResizeArray(HostArrayHandle array, int32_t count, int32_t width)
{
    // Dividing avoids overflow in count * width: width 8 allows 268435455 elements.
    if (count < 0 || width <= 0 || count > (std::numeric_limits<int32_t>::max() - kCountBytes) / width)
        return false;
    if (!ResizeHostHandle(array, count * width))
        return false;
    (*array)->count = count;
    return true;
}

} // namespace zwvxi
