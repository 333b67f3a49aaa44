// Shared memory of the driver double: blocks that the driver allocates, with
// a bus address and an address in memory, copies in bytes to and from them,
// and their release.
#include "driver_state.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qxdbl {
namespace {

constexpr uint32_t kBusBase = 0x80000000;   // bus addresses of the blocks

struct Block {
    std::unique_ptr<uint8_t[]> memory;
    uint32_t size;
    uint32_t busAddress;
};

std::mutex g_lock;
std::vector<Block> g_blocks;
uint32_t g_nextBus = kBusBase;

Block* BlockHolding(uint32_t address, uint32_t bytes)
{
    for (Block& b : g_blocks) {
        uint32_t start = Word(b.memory.get());
        if (address >= start && uint64_t{address} + bytes <= uint64_t{start} + b.size)
            return &b;
    }
    return nullptr;
}

} // namespace

void ResetSharedMemory()
{
    std::lock_guard guard(g_lock);
    g_blocks.clear();
    g_nextBus = kBusBase;
}

} // namespace qxdbl

using namespace qxdbl;

// (size in bytes, bus address*, address in memory*)
QXDBL_BEHAVIOUR(VXImemAlloc)
{
    auto* bus = Pointer<uint32_t>(call.args[1]);
    auto* memory = Pointer<uint32_t>(call.args[2]);
    int32_t size = static_cast<int32_t>(call.args[0]);
    if (status != 0 || size <= 0) {
        *bus = *memory = 0;
        return StatusWord(Answered(status, kInvalid));
    }
    std::lock_guard guard(g_lock);
    Block block{std::make_unique<uint8_t[]>(static_cast<size_t>(size)), static_cast<uint32_t>(size), g_nextBus};
    g_nextBus += (static_cast<uint32_t>(size) + 0xFFF) & ~0xFFFu;
    *bus = block.busAddress;
    *memory = Word(block.memory.get());
    g_blocks.push_back(std::move(block));
    return StatusWord(0);
}

// (address in a block, buffer, count in bytes, direction): 0 copies from
// the block into the buffer, 1 from the buffer into the block.
QXDBL_BEHAVIOUR(VXImemCopy)
{
    uint32_t direction = call.args[3] & 0xFFFF;
    std::lock_guard guard(g_lock);
    Block* block = BlockHolding(call.args[0], call.args[2]);
    if (!block || direction > 1 || static_cast<int32_t>(call.args[2]) < 0)
        return StatusWord(Answered(status, kInvalid));
    void* shared = Pointer<void>(call.args[0]);
    void* buffer = Pointer<void>(call.args[1]);
    if (direction == 0)
        std::memmove(buffer, shared, call.args[2]);
    else
        std::memmove(shared, buffer, call.args[2]);
    return StatusWord(status);
}

// (address in memory of a block)
QXDBL_BEHAVIOUR(VXImemFree)
{
    std::lock_guard guard(g_lock);
    for (auto it = g_blocks.begin(); it != g_blocks.end(); ++it) {
        if (Word(it->memory.get()) == call.args[0]) {
            g_blocks.erase(it);
            return StatusWord(status);
        }
    }
    return StatusWord(Answered(status, kInvalid));
}

QXDBL_EXPORT int32_t QxDblSharedBlocks()
{
    std::lock_guard guard(g_lock);
    return static_cast<int32_t>(g_blocks.size());
}
