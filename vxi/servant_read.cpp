#include "servant_read.h"

#include <atomic>
#include <cstdlib>

namespace zwvxi::servant {
namespace {

struct Block {
    int32_t size;
    bool owned;
    uint8_t data[1];
};

std::atomic<Block*> g_pending{nullptr};

Buffer BufferOf(Block* block)
{
    if (!block)
        return {};
    return {block->data, block->size, block->owned};
}

Block* BlockOf(const uint8_t* data)
{
    return reinterpret_cast<Block*>(const_cast<uint8_t*>(data) - offsetof(Block, data));
}

} // namespace

StartResult Start(int32_t size, uint8_t** data)
{
    if (g_pending.load())
        return StartResult::Pending;
    if (size < 0)
        size = 0;
    auto* block = static_cast<Block*>(std::malloc(offsetof(Block, data) + static_cast<size_t>(size) + 1));
    if (!block)
        return StartResult::NoMemory;
    block->size = size;
    block->owned = true;
    Block* none = nullptr;
    if (!g_pending.compare_exchange_strong(none, block)) {
        std::free(block);
        return StartResult::Pending;
    }
    *data = block->data;
    return StartResult::Started;
}

Buffer Take()
{
    return BufferOf(g_pending.exchange(nullptr));
}

void Abandon(const uint8_t* data)
{
    Block* own = BlockOf(data);
    if (g_pending.compare_exchange_strong(own, nullptr))
        Free(BufferOf(own));
}

void Free(const Buffer& buffer)
{
    if (buffer.data && buffer.owned)
        std::free(BlockOf(buffer.data));
}

} // namespace zwvxi::servant
