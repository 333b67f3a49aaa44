// The file format of the engine double's library archives: a list of typed
// resources, each with an id, a name and its data. Plain functions over
// bytes, shared by the double and the fixture writer of the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zwdbl {

constexpr uint32_t kTypeDirectory = 0x72694441;   // 'ADir'
constexpr uint32_t kTypeCompressed = 0x46525043;  // 'CPRF'
constexpr uint32_t kTypePlain = 0x46524355;       // 'UCRF'
constexpr uint32_t kTypeEntryRecords = 0x4D4C4150; // 'PALM'

struct ArchiveResource {
    uint32_t type = 0;
    int32_t id = 0;
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> EncodeArchive(const std::vector<ArchiveResource>& resources);
// False when the bytes are no archive of this format.
bool DecodeArchive(const std::vector<uint8_t>& bytes, std::vector<ArchiveResource>& resources);

uint32_t ReadBE32(const uint8_t* p);
void WriteBE32(uint8_t* p, uint32_t value);

// A library that the shell binds as a folder is a directory; the double keeps
// its archive in a file of this name inside it.
constexpr char kFolderArchiveName[] = "library.zwdbl";

// Byte size of a directory entry whose name has n characters.
inline size_t DirectoryEntrySize(size_t n) { return 32 + ((n + 4) & ~size_t(3)); }

} // namespace zwdbl
