// The pending servant read: at most one heap buffer in the process that the
// driver fills, from its start until the program collects the completion or
// the driver side is released. The pending buffer and the number of the read
// that started it are swapped atomically as one, so that starting, handing
// over and releasing never interleave and need no lock (the release runs
// under the library lock, which no other lock may nest with).
#pragma once

#include <cstdint>

namespace zwvxi::servant {

struct Buffer {
    uint8_t* data = nullptr;   // null: none was pending
    int32_t size = 0;
    bool owned = false;        // the library frees it
    uint32_t read = 0;         // the number of the read that started it
};

enum class StartResult { Started, Pending, NoMemory };

// Allocates a buffer of size bytes and makes it the pending one; read
// receives the read's number, which tells it from any later read.
StartResult Start(int32_t size, uint8_t** data, uint32_t* read = nullptr);

// True while a read is pending.
bool Pending();

// Takes the pending buffer away (the read was collected, or the driver side
// closes); the caller frees it with Free.
Buffer Take();

// Makes a taken buffer pending again (its data could not be handed over);
// false, the buffer still the caller's, when another read started meanwhile.
bool Restore(const Buffer& buffer);

void Free(const Buffer& buffer);

// The read numbered read failed: frees its buffer if it is still the pending
// one (its completion may have been collected meanwhile, and a new read
// started, whose buffer may even lie at the same address).
void Abandon(uint32_t read);

} // namespace zwvxi::servant
