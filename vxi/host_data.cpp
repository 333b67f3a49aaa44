#include "host_data.h"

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

int32_t ArrayCount(HostArrayHandle array)
{
    return array && *array ? (*array)->count : -1;
}

bool ResizeArray(HostArrayHandle array, int32_t count, int32_t width)
{
    if (count < 0 || width <= 0 || count > (std::numeric_limits<int32_t>::max() - kCountBytes) / width)
        return false;
    if (!ResizeHostHandle(array, count * width))
        return false;
    (*array)->count = count;
    return true;
}

} // namespace zwvxi
