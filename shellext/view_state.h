// The view's saved state as the browser keeps it in its view-state stream:
// a 24-byte header (the module's class id, the sort key, the number of
// column widths that differ from their defaults) and one 16-bit width per
// column. Plain functions over bytes: the stream is outside input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zwshell {

constexpr size_t kViewStateHeaderSize = 24;
constexpr int32_t kDefaultSortKey = 6;
constexpr int32_t kHighestSortKey = 6;

// The module's class id in the platform's binary GUID layout.
extern const uint8_t kViewStateClassId[16];

void WriteViewStateHeader(uint8_t* header, int32_t sortKey, int32_t columnCount);

// True, with the sort key, when the bytes begin with a header of this module
// whose sort key is one that the folder knows (0 to 6); false for a short or
// foreign stream or another key, which restore nothing.
bool ReadViewStateSortKey(const uint8_t* bytes, size_t size, int32_t* sortKey);

} // namespace zwshell
