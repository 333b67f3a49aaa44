// The toolbox's heap and assertion for the fuzz targets. Blocks come from
// the C heap, so that the address checks see every stale or outside access
// (a resize always moves the block there); an assertion is a finding.
#include "limited_heap.h"

#include "heap.h"
#include "refusals.h"
#include "toolbox.h"

#include <cstdio>
#include <cstdlib>

namespace limitedheap {
namespace {

Refusals refusals(kLimit);

bool Admit(size_t size) { return refusals.Admit(size); }

} // namespace

void RefuseNext() { refusals.RefuseNext(); }

bool TakeRefusal() { return refusals.Take(); }

} // namespace limitedheap

namespace heap {

void* Allocate(size_t size) { return limitedheap::Admit(size) ? std::malloc(size ? size : 1) : nullptr; }
void* AllocateZeroed(size_t size) { return limitedheap::Admit(size) ? std::calloc(1, size ? size : 1) : nullptr; }
void* Resize(void* block, size_t size) { return limitedheap::Admit(size) ? std::realloc(block, size) : nullptr; }
void Free(void* block) { std::free(block); }

} // namespace heap

namespace toolbox {

void ToolboxAssert(intptr_t condition, const char* file, int line, const char* message)
{
    if (condition)
        return;
    std::fprintf(stderr, "toolbox assertion at %s:%d: %s\n", file ? file : "", line, message ? message : "");
    std::abort();
}

} // namespace toolbox
