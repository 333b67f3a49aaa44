// The directory block of a library archive, read as plain bytes: entries of
// 32 bytes of big-endian words followed by a Pascal name padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zwshell {

constexpr uint32_t kResDirectory = 0x72694441;  // 'ADir'
constexpr uint32_t kResCompressed = 0x46525043; // 'CPRF'
constexpr uint32_t kResPlain = 0x46524355;      // 'UCRF'

constexpr size_t kDirectoryCountOffset = 20;
constexpr size_t kDirectoryEntriesOffset = 24;
constexpr size_t kEntryNameOffset = 32;

// Bytes that an entry with a name of n characters occupies.
constexpr size_t DirectoryEntrySize(size_t n) { return kEntryNameOffset + ((n + 4) & ~size_t(3)); }

// Offsets of the entries that lie wholly inside the block, in directory
// order, as many as the count says (taken as signed) and no more than fit.
std::vector<size_t> DirectoryEntryOffsets(const uint8_t* block, size_t size);

uint32_t BigEndianWord(const uint8_t* p);

} // namespace zwshell
