/*
 * Routes the core's allocations through the allocator library and turns its null results into
 * BadAllocation.
 */
#include "Memory.h"

#include "qx_vrk_mem.h"

namespace qx::vrk {

void* Allocate(std::size_t size)
{
    void* block = qx_vrk_mem_malloc(size);
    if (!block)
        throw BadAllocation();
    return block;
}

void* Reallocate(void* block, std::size_t size)
{
    void* moved = qx_vrk_mem_realloc(block, size);
    // A null result for size 0 is returned to the caller and is no failure.
    if (!moved && size != 0)
        throw BadAllocation();
    return moved;
}

void Free(void* block) noexcept
{
    qx_vrk_mem_free(block);
}

} // namespace qx::vrk
