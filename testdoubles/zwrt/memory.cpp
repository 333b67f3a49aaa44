// Handles and pointer blocks of the engine double. A handle is a pointer to
// a master pointer, which sits in a cell of a pool beside the block's size
// and state. Cells and pointer blocks are never given back, so that a freed
// handle or block never becomes live again and every second free is seen;
// a handle is found in the pool by its chunk, so a call costs the same
// however many came before.
#include "double_state.h"
#include "zwrt_api.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Cell {
    void* data; // the master pointer: a handle points here
    int32_t size;
    bool live;
};

constexpr size_t kCellsPerChunk = 4096;

struct Heap {
    std::vector<std::unique_ptr<Cell[]>> chunks;
    std::map<uintptr_t, Cell*> chunkByEnd; // one past a chunk's last cell -> its first
    size_t used = kCellsPerChunk;          // cells of the last chunk handed out
    int32_t liveHandles = 0;
    std::unordered_map<void*, int32_t> pointers; // live block -> size
    int32_t badFrees = 0;

    Cell* newCell()
    {
        if (used == kCellsPerChunk) {
            chunks.emplace_back(new Cell[kCellsPerChunk]());
            Cell* first = chunks.back().get();
            chunkByEnd[reinterpret_cast<uintptr_t>(first + kCellsPerChunk)] = first;
            used = 0;
        }
        return &chunks.back()[used++];
    }
    // The live cell of a handle, or null.
    Cell* live(HostHandle h) const
    {
        auto address = reinterpret_cast<uintptr_t>(h);
        auto it = chunkByEnd.upper_bound(address);
        if (it == chunkByEnd.end() || address < reinterpret_cast<uintptr_t>(it->second))
            return nullptr;
        size_t offset = address - reinterpret_cast<uintptr_t>(it->second);
        if (offset % sizeof(Cell) != 0)
            return nullptr;
        Cell* cell = it->second + offset / sizeof(Cell);
        return cell->live ? cell : nullptr;
    }
};

Heap& TheHeap()
{
    static Heap heap;
    return heap;
}

HostHandle NewHandle(const char* service, int32_t size, bool clear)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (zwdbl::EnterLocked(service) || size < 0)
        return nullptr;
    void* data = std::malloc(size ? size : 1);
    if (!data)
        return nullptr;
    if (clear)
        std::memset(data, 0, size);
    Heap& heap = TheHeap();
    Cell* cell = heap.newCell();
    *cell = Cell{data, size, true};
    ++heap.liveHandles;
    return &cell->data;
}

MgErr SetHandleSize(const char* service, HostHandle h, int32_t size, bool clear)
{
    std::lock_guard guard(zwdbl::StateLock());
    bool fail = zwdbl::EnterLocked(service);
    Cell* cell = TheHeap().live(h);
    if (!cell || size < 0)
        return zwdbl::kArgErr;
    if (fail)
        return zwdbl::kFullErr; // the old block stays as it was
    void* data = std::realloc(cell->data, size ? size : 1);
    if (!data)
        return zwdbl::kFullErr;
    if (clear && size > cell->size)
        std::memset(static_cast<char*>(data) + cell->size, 0, size - cell->size);
    cell->data = data;
    cell->size = size;
    return 0;
}

int32_t GetHandleSize(const char* service, HostHandle h)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::EnterLocked(service);
    Cell* cell = TheHeap().live(h);
    return cell ? cell->size : 0;
}

MgErr DisposeHandle(const char* service, HostHandle h)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::EnterLocked(service);
    Heap& heap = TheHeap();
    Cell* cell = heap.live(h);
    if (!cell) {
        if (h)
            ++heap.badFrees;
        return zwdbl::kArgErr;
    }
    std::free(cell->data);
    *cell = Cell{nullptr, 0, false};
    --heap.liveHandles;
    return 0;
}

HostPointerBlock NewPtr(const char* service, int32_t size, bool clear)
{
    std::lock_guard guard(zwdbl::StateLock());
    if (zwdbl::EnterLocked(service) || size < 0)
        return nullptr;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        return nullptr;
    if (clear)
        std::memset(p, 0, size);
    TheHeap().pointers[p] = size;
    return p;
}

MgErr DisposePtr(const char* service, HostPointerBlock p)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::EnterLocked(service);
    Heap& heap = TheHeap();
    auto it = heap.pointers.find(p);
    if (it == heap.pointers.end()) {
        if (p)
            ++heap.badFrees;
        return zwdbl::kArgErr;
    }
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

ZWDBL_EXPORT MgErr DSCheckHandle(HostHandle h)
{
    std::lock_guard guard(zwdbl::StateLock());
    zwdbl::EnterLocked("DSCheckHandle");
    return TheHeap().live(h) ? 0 : zwdbl::kArgErr;
}

ZWDBL_EXPORT void MoveBlock(const void* source, void* destination, int32_t count)
{
    zwdbl::Enter("MoveBlock");
    if (count > 0)
        std::memmove(destination, source, count);
}

ZWDBL_EXPORT int32_t ZwDblLiveHandles()
{
    std::lock_guard guard(zwdbl::StateLock());
    return TheHeap().liveHandles;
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
void ResetBadFrees()
{
    std::lock_guard guard(StateLock());
    TheHeap().badFrees = 0;
}
} // namespace zwdbl
