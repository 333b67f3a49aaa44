#include "test_heap.h"

#include "heap.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct State {
    std::mutex lock;
    std::map<void*, size_t> live; // block and size
    int failAt = 0;
    int calls = 0;
};

State& S()
{
    static State state;
    return state;
}

// Counts one allocating call; false when it is the one to refuse.
bool Admit()
{
    ++S().calls;
    if (S().failAt && S().calls == S().failAt) {
        S().failAt = 0;
        return false;
    }
    return true;
}

void* Track(void* block, size_t size)
{
    if (block)
        S().live[block] = size;
    return block;
}

// Frees a block after filling it, so that a later read through a stale
// pointer finds no trace of the contents.
void Release(void* block)
{
    auto found = S().live.find(block);
    if (found != S().live.end()) {
        std::memset(block, 0xDD, found->second);
        S().live.erase(found);
    }
    std::free(block);
}

} // namespace

namespace heap {

void* Allocate(size_t size)
{
    std::lock_guard guard(S().lock);
    return Admit() ? Track(std::malloc(size), size) : nullptr;
}

void* AllocateZeroed(size_t size)
{
    std::lock_guard guard(S().lock);
    return Admit() ? Track(std::calloc(1, size), size) : nullptr;
}

// Every resize moves the block, as the heap may.
void* Resize(void* block, size_t size)
{
    std::lock_guard guard(S().lock);
    if (!Admit())
        return nullptr;
    void* moved = std::malloc(size ? size : 1);
    if (!moved)
        return nullptr;
    if (block) {
        auto found = S().live.find(block);
        size_t old = found != S().live.end() ? found->second : 0;
        std::memcpy(moved, block, old < size ? old : size);
        Release(block);
    }
    return Track(moved, size);
}

void Free(void* block)
{
    std::lock_guard guard(S().lock);
    Release(block);
}

} // namespace heap

namespace testheap {

void FailNth(int nth)
{
    std::lock_guard guard(S().lock);
    S().failAt = S().calls + nth;
}

void Reset()
{
    std::lock_guard guard(S().lock);
    S().failAt = 0;
    S().calls = 0;
}

int LiveBlocks()
{
    std::lock_guard guard(S().lock);
    return int(S().live.size());
}

int Allocations()
{
    std::lock_guard guard(S().lock);
    return S().calls;
}

} // namespace testheap
