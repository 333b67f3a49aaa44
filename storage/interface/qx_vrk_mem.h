// The allocator library qxvrkmem: the heap that the core strings use on both
// sides of the storage interface. C calling convention.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* qx_vrk_mem_malloc(size_t size);
void* qx_vrk_mem_realloc(void* block, size_t size);
void qx_vrk_mem_free(void* block);

#ifdef __cplusplus
}
#endif
