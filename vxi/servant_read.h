// The pending servant read: at most one heap buffer in the process that the
// driver fills, from its start until the program collects the completion or
// the driver side is released. The pending buffer is swapped atomically, so
// that starting, handing over and releasing never interleave and need no lock.
#pragma once

#include <cstdint>

namespace zwvxi::servant {

struct Buffer {
    uint8_t* data = nullptr;   // null: none was pending
    int32_t size = 0;
    bool owned = false;        // the library frees it
};

enum class StartResult { Started, Pending, NoMemory };

// Allocates a buffer of size bytes and makes it the pending one.
StartResult Start(int32_t size, uint8_t** data);

// Takes the pending buffer away (the read failed, was collected, or the
// driver side closes); the caller frees it with Free.
Buffer Take();

void Free(const Buffer& buffer);

// The read that started with data failed: frees its buffer if it is still
// the pending one (the completion may have been collected meanwhile, and a
// new read started).
void Abandon(const uint8_t* data);

} // namespace zwvxi::servant
