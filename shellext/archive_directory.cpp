/*
 * Finds where the entries of a directory block start, stepping from one to the next by the length
 * of its name.
 */
#include "archive_directory.h"

namespace zwshell {

uint32_t BigEndianWord(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<size_t> DirectoryEntryOffsets(const uint8_t* block, size_t size)
{
    std::vector<size_t> offsets;
    if (!block || size < kDirectoryEntriesOffset)
        return offsets;
    auto count = static_cast<int32_t>(BigEndianWord(block + kDirectoryCountOffset));
    size_t at = kDirectoryEntriesOffset;
    for (int32_t i = 0; i < count; ++i) {
        // at never passes size, so the difference cannot wrap.
        if (size - at < kEntryNameOffset + 1)
            break;
        // A name of 5 characters makes an entry of 32 + 8 = 40 bytes.
        size_t length = DirectoryEntrySize(block[at + kEntryNameOffset]);
        if (size - at < length)
            break;
        offsets.push_back(at);
        at += length;
    }
    return offsets;
}

} // namespace zwshell
