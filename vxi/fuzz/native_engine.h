// The engine's handles and the engine functions that the VXI library's
// plain units call (DSSetHandleSize, MoveBlock, StrLen), for the fuzz
// targets. Blocks come from the C heap at their exact size, and every resize
// moves the block, so that the address checks see any access outside a block
// or through an address that a resize left behind.
#pragma once

#include "zwrt_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nativeengine {

// Larger blocks are refused, as by an engine that has run out of memory.
constexpr int32_t kLimit = 1 << 16;

// The next resize that reaches the engine is refused.
void RefuseNextResize();
// Whether a resize was refused since the last call; a refusal asked for
// and not used is dropped.
bool TakeRefusal();
// The sizes that resizes asked the engine for since the last call.
std::vector<int32_t> TakeRequests();

// A handle of the engine, freed with its block when it goes.
class Handle {
public:
    // A block of the bytes; a null block for none.
    explicit Handle(const std::vector<uint8_t>* bytes);
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HostHandle get() const { return handle_; }
    // The block's bytes as they are now (none for a null block).
    std::vector<uint8_t> Bytes() const;

private:
    HostHandle handle_;
};

// The bytes of a string block: its int32 count, then the text.
std::vector<uint8_t> StringBlock(const std::string& text);
// The text of a string block; false when its count is not the rest of its size.
bool StringOf(const std::vector<uint8_t>& block, std::string* text);

} // namespace nativeengine
