// Test controls of the allocator double qxvrkmem.dll.
#pragma once

#include <cstdint>

extern "C" {
// Blocks allocated and not yet freed.
__declspec(dllimport) int32_t QxVrkMemLiveBlocks();
// The nth allocation or reallocation from now (1 = the next) returns null.
__declspec(dllimport) void QxVrkMemFailCall(int32_t nth);
// Frees of blocks that this allocator did not hand out or already freed.
__declspec(dllimport) int32_t QxVrkMemBadFrees();
}
