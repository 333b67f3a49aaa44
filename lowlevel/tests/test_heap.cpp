#include "test_heap.h"

#include "heap.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace {

struct State {
    std::mutex lock;
    std::set<void*> live;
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

void* Track(void* block)
{
    if (block)
        S().live.insert(block);
    return block;
}

} // namespace

namespace heap {

void* Allocate(size_t size)
{
    std::lock_guard guard(S().lock);
    return Admit() ? Track(std::malloc(size)) : nullptr;
}

void* AllocateZeroed(size_t size)
{
    std::lock_guard guard(S().lock);
    return Admit() ? Track(std::calloc(1, size)) : nullptr;
}

void* Resize(void* block, size_t size)
{
    std::lock_guard guard(S().lock);
    if (!Admit())
        return nullptr;
    void* moved = std::realloc(block, size);
    if (moved) {
        S().live.erase(block);
        Track(moved);
    }
    return moved;
}

void Free(void* block)
{
    std::lock_guard guard(S().lock);
    S().live.erase(block);
    std::free(block);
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
