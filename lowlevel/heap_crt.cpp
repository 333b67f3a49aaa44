/*
 * Supplies the module's heap by passing each call straight to the C run-time heap.
 */
#include "heap.h"

#include <cstdlib>

namespace heap {

void* Allocate(size_t size) { return std::malloc(size); }
void* AllocateZeroed(size_t size) { return std::calloc(1, size); }
void* Resize(void* block, size_t size) { return std::realloc(block, size); }
void Free(void* block) { std::free(block); }

} // namespace heap
