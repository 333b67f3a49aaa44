/*
 * Keeps at most one heap block pending and passes its ownership through a single 64-bit atomic
 * word. Start allocates a block, fills its header and publishes it by compare-exchange; Take swaps
 * the word for zero, so one caller gets the block and must Free or Restore it. Abandon removes a
 * block only while the word still carries the given read number.
 */
#include "servant_read.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace zwvxi::servant {
namespace {

struct Block {
    int32_t size;
    bool owned;
    uint8_t data[1];
};

// The pending block's address in the low half, its read's number in the high half.
std::atomic<uint64_t> g_pending{0};
std::atomic<uint32_t> g_reads{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

uint64_t StateOf(Block* block, uint32_t read)
{
    // The block's address must fit in 32 bits, since the upper half belongs to the read number.
    return uint64_t{read} << 32 | static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
}

Block* BlockIn(uint64_t pending)
{
    return reinterpret_cast<Block*>(static_cast<uintptr_t>(static_cast<uint32_t>(pending)));
}

Buffer BufferOf(uint64_t pending)
{
    Block* block = BlockIn(pending);
    if (!block)
        return {};
    return {block->data, block->size, block->owned, static_cast<uint32_t>(pending >> 32)};
}

Block* BlockOf(const uint8_t* data)
{
    return reinterpret_cast<Block*>(const_cast<uint8_t*>(data) - offsetof(Block, data));
}

} // namespace

StartResult Start(int32_t size, uint8_t** data, uint32_t* read)
{
    uint64_t none = g_pending.load();
    if (BlockIn(none))
        return StartResult::Pending;
    if (size < 0)
        size = 0;
    auto* block = static_cast<Block*>(std::malloc(offsetof(Block, data) + static_cast<size_t>(size) + 1));
    if (!block)
        return StartResult::NoMemory;
    // The header is complete before the exchange below publishes the block, because another thread
    // may take it at once.
    block->size = size;
    block->owned = true;
    uint32_t number = ++g_reads;
    if (!g_pending.compare_exchange_strong(none, StateOf(block, number))) {
        std::free(block);
        return StartResult::Pending;
    }
    *data = block->data;
    if (read)
        *read = number;
    return StartResult::Started;
}

bool Pending()
{
    return BlockIn(g_pending.load()) != nullptr;
}

Buffer Take()
{
    return BufferOf(g_pending.exchange(0));
}

bool Restore(const Buffer& buffer)
{
    uint64_t none = 0;
    return buffer.data && g_pending.compare_exchange_strong(none, StateOf(BlockOf(buffer.data), buffer.read));
}

void Abandon(uint32_t read)
{
    // If the exchange fails, another thread has changed the word and the block is no longer this
    // call's to free.
    uint64_t pending = g_pending.load();
    if (BlockIn(pending) && static_cast<uint32_t>(pending >> 32) == read &&
        g_pending.compare_exchange_strong(pending, 0))
        Free(BufferOf(pending));
}

void Free(const Buffer& buffer)
{
    if (buffer.data && buffer.owned)
        std::free(BlockOf(buffer.data));
}

} // namespace zwvxi::servant
