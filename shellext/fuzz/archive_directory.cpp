// The directory block of a library archive, as the archive walk reads it.
//
// Precondition (the walk's): the block is the engine's 'ADir' resource and
// size its handle's size, so exactly size bytes are readable. The fuzz input
// is the block.
//
// Invariants: the entries begin at byte 24 and follow each other directly,
// each as long as its name's length byte makes it, and lie wholly inside the
// block; there are no more of them than the count (taken as signed) says,
// and when there are fewer, the next entry would not have fitted.
#include "archive_directory.h"
#include "fuzz_check.h"

#include <cstdint>
#include <vector>

using namespace zwshell;

namespace {

// Whether an entry starting at offset lies wholly inside the block.
bool EntryFits(const uint8_t* block, size_t size, size_t offset)
{
    return offset <= size && size - offset > kEntryNameOffset &&
           DirectoryEntrySize(block[offset + kEntryNameOffset]) <= size - offset;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<size_t> offsets = DirectoryEntryOffsets(data, size);
    if (size < kDirectoryEntriesOffset) {
        FUZZ_CHECK(offsets.empty());
        return 0;
    }
    const auto count = static_cast<int32_t>(BigEndianWord(data + kDirectoryCountOffset));
    FUZZ_CHECK(static_cast<int64_t>(offsets.size()) <= (count < 0 ? 0 : count));

    size_t next = kDirectoryEntriesOffset;
    for (size_t at : offsets) {
        FUZZ_CHECK(at == next);
        FUZZ_CHECK(EntryFits(data, size, at));
        const size_t nameLength = data[at + kEntryNameOffset];
        const size_t length = DirectoryEntrySize(nameLength);
        FUZZ_CHECK(length % 4 == 0 && kEntryNameOffset + 1 + nameLength <= length);
        next = at + length;
    }
    if (static_cast<int64_t>(offsets.size()) < count)
        FUZZ_CHECK(!EntryFits(data, size, next));

    // Without a block nothing is read.
    FUZZ_CHECK(DirectoryEntryOffsets(nullptr, size).empty());
    return 0;
}
