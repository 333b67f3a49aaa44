// The bytes that entries and files travel in between programs: the file
// group descriptor block, the dropped-files block and this extension's own
// list of library entries. Plain functions over bytes that need no Win32
// header, so they can also be built natively and fuzzed. Every parser
// checks counts against the block's size and each text for its terminator
// inside the block; nothing is cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zwshell {

// File group descriptor: a u32 count, then one 592-byte descriptor per file.
constexpr size_t kDescriptorHeaderSize = 4;
constexpr size_t kDescriptorSize = 592;
constexpr size_t kDescriptorNameOffset = 72;
constexpr size_t kDescriptorNameUnits = 260; // the terminator included
constexpr uint32_t kDescriptorFlags = 0x64;  // attributes, write time, file size
constexpr uint32_t kDescriptorAttributes = 0x80;

struct DescribedFile {
    std::u16string name;
    uint32_t flags = kDescriptorFlags;
    uint32_t attributes = kDescriptorAttributes;
    uint64_t writeTime = 0; // a FILETIME as one number
    uint64_t size = 0;
};

// False when a name does not fit its field with its terminator.
bool BuildGroupDescriptor(const std::vector<DescribedFile>& files, std::vector<uint8_t>& out);
// False unless the block holds 4 + 592·count bytes and every name is terminated in its field.
bool ParseGroupDescriptor(const uint8_t* bytes, size_t size, std::vector<DescribedFile>& out);

// Dropped files: a 20-byte header (offset of the list, point, two flags,
// the last one "wide"), then texts each ended by a 0, the list by an empty one.
constexpr size_t kDropFilesHeaderSize = 20;

struct DroppedFiles {
    bool wide = false;
    std::vector<std::u16string> wideNames; // when wide
    std::vector<std::string> ansiNames;    // otherwise, in the sender's ANSI code page
    size_t Count() const { return wide ? wideNames.size() : ansiNames.size(); }
};

// False when the offset lies outside the block or a text or the list lacks its terminator.
bool ParseDropFiles(const uint8_t* bytes, size_t size, DroppedFiles& out);

// The entry list of this extension: a u32 count, the source library's path
// and then count entry names, each as UTF-16 text ended by a 0 unit.
constexpr size_t kMaxLibraryPathUnits = 259;
constexpr size_t kMaxEntryNameUnits = 255;

struct EntryList {
    std::u16string library;
    std::vector<std::u16string> names;
};

std::vector<uint8_t> BuildEntryList(const EntryList& list);
// False unless the count matches the texts in the block, every text is
// terminated, the path has 1 to 259 units and each name 1 to 255.
bool ParseEntryList(const uint8_t* bytes, size_t size, EntryList& out);

} // namespace zwshell
