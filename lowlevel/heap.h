// The module's heap. The product uses the C run-time heap (heap_crt.cpp);
// tests link a heap of their own that can refuse chosen allocations.
#pragma once

#include <cstddef>

namespace heap {

void* Allocate(size_t size);       // uninitialised
void* AllocateZeroed(size_t size); // zero-filled
void* Resize(void* block, size_t size);
void Free(void* block);

} // namespace heap
