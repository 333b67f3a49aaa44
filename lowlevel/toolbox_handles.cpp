// Toolbox handles: a heap record holding a block and its size.
#include "toolbox.h"

#include "heap.h"

#include <cstring>

namespace toolbox {

// Manages a heap block through a small record, so that the block can move while its owner keeps
// the same pointer. A size of 0 goes with a null block, and newly gained bytes are zeroed both
// here and when growing.
ToolboxHandle* AllocHandle(uint32_t size)
{
    auto* h = static_cast<ToolboxHandle*>(heap::AllocateZeroed(sizeof(ToolboxHandle)));
    if (!h)
        return nullptr;
    if (size > 0) {
        h->block = heap::AllocateZeroed(size);
        if (!h->block) {
            heap::Free(h);
            return nullptr;
        }
        h->size = size;
    }
    return h;
}

void FreeHandle(ToolboxHandle* h)
{
    if (!h)
        return;
    heap::Free(h->block);
    heap::Free(h);
}

int32_t GetHandleSize(ToolboxHandle* h)
{
    ToolboxAssert(reinterpret_cast<intptr_t>(h), __FILE_NAME__, __LINE__, "Parameter 1 to GetHandleSize was NULL.");
    return static_cast<int32_t>(h->size);
}

int32_t SetHandleSize(ToolboxHandle* h, uint32_t newSize)
{
    ToolboxAssert(reinterpret_cast<intptr_t>(h), __FILE_NAME__, __LINE__, "Parameter 1 to SetHandleSize was NULL.");
    if (newSize == h->size)
        return 1;
    if (newSize == 0) {
        heap::Free(h->block);
        h->block = nullptr;
        h->size = 0;
        return 1;
    }
    void* block = heap::Resize(h->block, newSize);
    // On failure the handle keeps its old block and size, so the caller's data remains usable.
    if (!block)
        return 0;
    // Growing from 28 to 108 bytes clears the last 80.
    if (newSize > h->size)
        std::memset(static_cast<char*>(block) + h->size, 0, newSize - h->size);
    h->block = block;
    h->size = newSize;
    return 1;
}

} // namespace toolbox
