/*
 * Implements the engine's handle resize, memory copy and string length on the C heap. A side table
 * maps each live block to its size: NewBlock adds the entry and FreeBlock removes it, for Handle
 * and DSSetHandleSize alike, so either can free a block that the other made. Requested sizes and
 * refusals gather in file-level state until a target takes them.
 */
#include "native_engine.h"

#include "fuzz_check.h"
#include "refusals.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace nativeengine {
namespace {

// The size of every block that a handle holds.
std::unordered_map<const void*, int32_t>& Sizes()
{
    static std::unordered_map<const void*, int32_t> sizes;
    return sizes;
}

Refusals refusals(kLimit);
std::vector<int32_t> requests;

void* NewBlock(int32_t size)
{
    // malloc(0) may return null, so an empty block still takes one byte while the table records 0;
    // null keeps meaning no block.
    void* block = std::malloc(size > 0 ? size_t(size) : 1);
    FUZZ_CHECK(block);
    Sizes()[block] = size;
    return block;
}

void FreeBlock(void* block)
{
    if (!block)
        return;
    // Exactly one erased entry shows that NewBlock made the block and that it was not freed
    // before.
    FUZZ_CHECK(Sizes().erase(block) == 1);
    std::free(block);
}

int32_t SizeOf(const void* block)
{
    if (!block)
        return 0;
    auto at = Sizes().find(block);
    FUZZ_CHECK(at != Sizes().end());
    return at->second;
}

} // namespace

void RefuseNextResize() { refusals.RefuseNext(); }

bool TakeRefusal() { return refusals.Take(); }

std::vector<int32_t> TakeRequests()
{
    std::vector<int32_t> taken;
    taken.swap(requests);
    return taken;
}

Handle::Handle(const std::vector<uint8_t>* bytes) : handle_(new void*(nullptr))
{
    if (!bytes)
        return;
    *handle_ = NewBlock(static_cast<int32_t>(bytes->size()));
    if (!bytes->empty())
        std::memcpy(*handle_, bytes->data(), bytes->size());
}

Handle::~Handle()
{
    // A resize may have replaced the block since construction, so the current one is freed.
    FreeBlock(*handle_);
    delete handle_;
}

std::vector<uint8_t> Handle::Bytes() const
{
    auto p = static_cast<const uint8_t*>(*handle_);
    return p ? std::vector<uint8_t>(p, p + SizeOf(p)) : std::vector<uint8_t>();
}

std::vector<uint8_t> StringBlock(const std::string& text)
{
    std::vector<uint8_t> block(4 + text.size());
    int32_t count = static_cast<int32_t>(text.size());
    std::memcpy(block.data(), &count, 4);
    std::memcpy(block.data() + 4, text.data(), text.size());
    return block;
}

bool StringOf(const std::vector<uint8_t>& block, std::string* text)
{
    int32_t count;
    if (block.size() < 4)
        return false;
    std::memcpy(&count, block.data(), 4);
    // A 7-byte block must hold the count 3. The sign test comes first, since the cast would turn a
    // negative count into a huge one.
    if (count < 0 || size_t(count) != block.size() - 4)
        return false;
    text->assign(reinterpret_cast<const char*>(block.data()) + 4, size_t(count));
    return true;
}

} // namespace nativeengine

using namespace nativeengine;

// The engine's resize: the block always moves, its first bytes kept.
extern "C" MgErr DSSetHandleSize(HostHandle h, int32_t size)
{
    FUZZ_CHECK(h);
    requests.push_back(size);
    // The size is already recorded, so refused requests are listed too; a negative one never
    // reaches the refusals.
    if (size < 0 || !refusals.Admit(size_t(size)))
        return 2;   // out of memory
    void* block = NewBlock(size);
    // Filled before the copy, which then restores the kept bytes: growing from 4 to 10 leaves 0xA5
    // in bytes 4 to 9.
    std::memset(block, 0xA5, size_t(size));
    int32_t old = SizeOf(*h);
    if (old > 0 && size > 0)
        std::memcpy(block, *h, size_t(old < size ? old : size));
    FreeBlock(*h);
    *h = block;
    return 0;
}

extern "C" void MoveBlock(const void* source, void* destination, int32_t count)
{
    FUZZ_CHECK(count >= 0);
    if (count > 0)
        std::memmove(destination, source, size_t(count));
}

extern "C" int32_t StrLen(const uint8_t* text)
{
    return static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(text)));
}
