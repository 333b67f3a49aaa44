// The allocator library double: allocate, reallocate and free on the
// process heap, with a count of live blocks and scheduled failures.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

#define QXMEM_EXPORT extern "C" __declspec(dllexport)

namespace {

// Guards the live set and both counters; FailNow and Live take no lock themselves, so callers must
// already hold it.
std::mutex gLock;
std::set<void*>& Live()
{
    static std::set<void*> live;
    return live;
}
int32_t gFailIn = 0;
int32_t gBadFrees = 0;

bool FailNow()
{
    // Set to 2, the first call leaves 1 and succeeds, the second reaches 0 and fails; later calls
    // then succeed.
    return gFailIn > 0 && --gFailIn == 0;
}

} // namespace

QXMEM_EXPORT void* qx_vrk_mem_malloc(size_t size)
{
    std::lock_guard<std::mutex> lock(gLock);
    if (FailNow())
        return nullptr;
    void* block = HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
    if (block)
        Live().insert(block);
    return block;
}

QXMEM_EXPORT void* qx_vrk_mem_realloc(void* block, size_t size)
{
    std::lock_guard<std::mutex> lock(gLock);
    // An unknown block counts as a bad free and leaves the failure countdown untouched.
    if (block && !Live().count(block)) {
        ++gBadFrees;
        return nullptr;
    }
    // Resizing to zero frees the block, so this null is not a failure.
    if (block && size == 0) {
        Live().erase(block);
        HeapFree(GetProcessHeap(), 0, block);
        return nullptr;
    }
    if (FailNow())
        return nullptr;
    // If this fails, the old block stays valid and remains in the live set.
    void* moved = block ? HeapReAlloc(GetProcessHeap(), 0, block, size) : HeapAlloc(GetProcessHeap(), 0, size);
    if (moved) {
        if (block)
            Live().erase(block);
        Live().insert(moved);
    }
    return moved;
}

QXMEM_EXPORT void qx_vrk_mem_free(void* block)
{
    std::lock_guard<std::mutex> lock(gLock);
    if (!block)
        return;
    // Erasing before HeapFree means a second free of the same pointer is only counted and never
    // reaches the heap.
    if (!Live().erase(block)) {
        ++gBadFrees;
        return;
    }
    HeapFree(GetProcessHeap(), 0, block);
}

QXMEM_EXPORT int32_t QxVrkMemLiveBlocks()
{
    std::lock_guard<std::mutex> lock(gLock);
    return static_cast<int32_t>(Live().size());
}

QXMEM_EXPORT void QxVrkMemFailCall(int32_t nth)
{
    std::lock_guard<std::mutex> lock(gLock);
    // Zero or a negative value cancels a pending failure.
    gFailIn = nth;
}

QXMEM_EXPORT int32_t QxVrkMemBadFrees()
{
    std::lock_guard<std::mutex> lock(gLock);
    return gBadFrees;
}
