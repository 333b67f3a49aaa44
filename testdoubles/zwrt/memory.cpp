// Handles and pointer blocks of the engine double. A handle is a pointer to
// a master pointer. Freed master pointers and blocks are never given back to
// the C heap, so that a freed handle never becomes live again and every
// second free is seen; nothing else is kept of them, so that the book-keeping
// of live blocks costs the same however many were freed before.
#include "double_state.h"
#include "zwrt_api.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Both maps and the counter are guarded by StateLock(). The sizes are those the caller asked for,
// so a block of size 0 is recorded as 0 although one byte is allocated for it.
struct Heap {
    std::unordered_map<HostHandle, int32_t> handles;   // live handle -> size
    std::unordered_map<void*, int32_t> pointers;       // live block -> size
    // Counts disposals of non-null values that are not live; disposing null returns an error but
    // is not counted.
    int32_t badFrees = 0;
};

Heap& TheHeap()
{
    static Heap heap;
    return heap;
}

// The common part of the four handle allocators; service is the exported name under which the call
// is counted and can be made to fail.
HostHandle NewHandle(const char* service, int32_t size, bool clear)
{
    // Enter takes StateLock() itself, and std::mutex is not recursive, so it has to run before the
    // guard further down. The same order holds in every function here that does both.
    if (zwdbl::Enter(service) || size < 0)
        return nullptr;
    // At least one byte is requested, because malloc(0) may return null, which callers would take
    // for a failure.
    void* data = std::malloc(size ? size : 1);
    if (!data)
        return nullptr;
    if (clear)
        std::memset(data, 0, size);
    auto handle = static_cast<HostHandle>(std::malloc(sizeof(void*)));
    *handle = data;
    std::lock_guard guard(zwdbl::StateLock());
    TheHeap().handles[handle] = size;
    return handle;
}

// Resizes the data block behind a live handle. The handle itself keeps its value, but *h may
// change, so a pointer into the old block must be fetched again after success.
MgErr SetHandleSize(const char* service, HostHandle h, int32_t size, bool clear)
{
    bool fail = zwdbl::Enter(service);
    std::lock_guard guard(zwdbl::StateLock());
    auto it = TheHeap().handles.find(h);
    // A dead handle or negative size is reported before a scheduled failure, though Enter has
    // already used that failure up.
    if (it == TheHeap().handles.end() || size < 0)
        return zwdbl::kArgErr;
    if (fail)
        return zwdbl::kFullErr; // the old block stays as it was
    // realloc keeps the leading bytes, and on failure leaves the old block valid, so *h and the
    // recorded size are still right when the function returns early.
    void* data = std::realloc(*h, size ? size : 1);
    if (!data)
        return zwdbl::kFullErr;
    // Clears only the added bytes: growing from 4 to 8 zeroes bytes 4 to 7. This needs the old
    // size, so it->second is updated afterwards.
    if (clear && size > it->second)
        std::memset(static_cast<char*>(data) + it->second, 0, size - it->second);
    *h = data;
    it->second = size;
    return 0;
}

// An unknown handle gives 0, the same as a live handle of size 0. A scheduled failure is used up
// without effect.
int32_t GetHandleSize(const char* service, HostHandle h)
{
    zwdbl::Enter(service);
    std::lock_guard guard(zwdbl::StateLock());
    auto it = TheHeap().handles.find(h);
    return it == TheHeap().handles.end() ? 0 : it->second;
}

MgErr DisposeHandle(const char* service, HostHandle h)
{
    zwdbl::Enter(service);
    std::lock_guard guard(zwdbl::StateLock());
    Heap& heap = TheHeap();
    // erase returns 0 for a handle that is not live, so *h is never touched in that case.
    if (!heap.handles.erase(h)) {
        if (h)
            ++heap.badFrees;
        return zwdbl::kArgErr;
    }
    // Only the data block goes back to the C heap. The master pointer stays allocated, so malloc
    // cannot return its address for a later handle.
    std::free(*h);
    *h = nullptr;
    return 0;
}

HostPointerBlock NewPtr(const char* service, int32_t size, bool clear)
{
    if (zwdbl::Enter(service) || size < 0)
        return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        return nullptr;
    if (clear)
        std::memset(p, 0, size);
    std::lock_guard guard(zwdbl::StateLock());
    TheHeap().pointers[p] = size;
    return p;
}

MgErr DisposePtr(const char* service, HostPointerBlock p)
{
    zwdbl::Enter(service);
    std::lock_guard guard(zwdbl::StateLock());
    Heap& heap = TheHeap();
    auto it = heap.pointers.find(p);
    if (it == heap.pointers.end()) {
        if (p)
            ++heap.badFrees;
        return zwdbl::kArgErr;
    }
    // The fill uses the size in the map, so it must come before the erase. The block itself is not
    // freed, so its address stays unique.
    std::memset(p, 0xDD, it->second); // poisoned, never handed out again
    heap.pointers.erase(it);
    return 0;
}

} // namespace

ZWDBL_EXPORT HostHandle DSNewHandle(int32_t size) { return NewHandle("DSNewHandle", size, false); }
ZWDBL_EXPORT HostHandle AZNewHandle(int32_t size) { return NewHandle("AZNewHandle", size, false); }
ZWDBL_EXPORT HostHandle DSNewHClr(int32_t size) { return NewHandle("DSNewHClr", size, true); }
ZWDBL_EXPORT HostHandle AZNewHClr(int32_t size) { return NewHandle("AZNewHClr", size, true); }
ZWDBL_EXPORT MgErr DSSetHandleSize(HostHandle h, int32_t size) { return SetHandleSize("DSSetHandleSize", h, size, false); }
ZWDBL_EXPORT MgErr DSSetHSzClr(HostHandle h, int32_t size) { return SetHandleSize("DSSetHSzClr", h, size, true); }
ZWDBL_EXPORT MgErr AZSetHandleSize(HostHandle h, int32_t size) { return SetHandleSize("AZSetHandleSize", h, size, false); }
ZWDBL_EXPORT int32_t AZGetHandleSize(HostHandle h) { return GetHandleSize("AZGetHandleSize", h); }
ZWDBL_EXPORT MgErr DSDisposeHandle(HostHandle h) { return DisposeHandle("DSDisposeHandle", h); }
ZWDBL_EXPORT MgErr AZDisposeHandle(HostHandle h) { return DisposeHandle("AZDisposeHandle", h); }
ZWDBL_EXPORT HostPointerBlock DSNewPtr(int32_t size) { return NewPtr("DSNewPtr", size, false); }
ZWDBL_EXPORT HostPointerBlock DSNewPClr(int32_t size) { return NewPtr("DSNewPClr", size, true); }
ZWDBL_EXPORT HostPointerBlock AZNewPClr(int32_t size) { return NewPtr("AZNewPClr", size, true); }
ZWDBL_EXPORT MgErr DSDisposePtr(HostPointerBlock p) { return DisposePtr("DSDisposePtr", p); }
ZWDBL_EXPORT MgErr AZDisposePtr(HostPointerBlock p) { return DisposePtr("AZDisposePtr", p); }

// Null is never entered in the map, so it is rejected like a freed handle.
ZWDBL_EXPORT MgErr DSCheckHandle(HostHandle h)
{
    zwdbl::Enter("DSCheckHandle");
    std::lock_guard guard(zwdbl::StateLock());
    return TheHeap().handles.count(h) ? 0 : zwdbl::kArgErr;
}

ZWDBL_EXPORT void MoveBlock(const void* source, void* destination, int32_t count)
{
    zwdbl::Enter("MoveBlock");
    // memmove allows the two ranges to overlap; a zero or negative count copies nothing.
    if (count > 0)
        std::memmove(destination, source, count);
}

// Counts every live handle in the process, so a test should compare with a value taken earlier
// instead of expecting zero.
ZWDBL_EXPORT int32_t ZwDblLiveHandles()
{
    std::lock_guard guard(zwdbl::StateLock());
    return static_cast<int32_t>(TheHeap().handles.size());
}

ZWDBL_EXPORT int32_t ZwDblLivePointers()
{
    std::lock_guard guard(zwdbl::StateLock());
    return static_cast<int32_t>(TheHeap().pointers.size());
}

ZWDBL_EXPORT int32_t ZwDblBadFrees()
{
    std::lock_guard guard(zwdbl::StateLock());
    return TheHeap().badFrees;
}

namespace zwdbl {
// Leaves the two maps alone: blocks allocated before the reset stay live and can still be disposed
// of normally.
void ResetBadFrees()
{
    std::lock_guard guard(StateLock());
    TheHeap().badFrees = 0;
}
} // namespace zwdbl
