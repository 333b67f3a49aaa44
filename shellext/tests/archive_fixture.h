// Writes library archives in the engine double's file format with chosen
// entries, flags, dates and contents, broken ones too, and reads them back.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace shelltest {

struct FixtureEntry {
    std::string name;
    std::string contents;
    uint32_t flags = 0;
    uint32_t seconds = 3155716800u; // engine seconds (local time)
    bool compressed = true;
    uint32_t word1 = 0x01020304, word2 = 7, word7 = 9;
};

struct FixtureFaults {
    int32_t count = INT32_MIN;      // a directory count other than the number of entries
    size_t cutDirectory = 0;        // bytes cut off the directory's end
    int shortContentsOf = -1;       // this entry's compressed contents are 2 bytes
    int missingContentsOf = -1;     // this entry has no contents resource
    bool notAnArchive = false;
};

void WriteArchive(const std::string& path, const std::vector<FixtureEntry>& entries, const FixtureFaults& faults = {});

struct ArchiveContents {
    bool valid = false;
    std::vector<FixtureEntry> entries; // in directory order, with their contents
    std::vector<std::string> records;  // the engine's entry records
};
ArchiveContents ReadArchive(const std::string& path);
// The directory flags of the named entry of a library file; 0xFFFFFFFF when it has none.
uint32_t EntryFlags(const std::string& path, const std::string& name);
// The entry names of a library file in directory order.
std::vector<std::string> EntryNames(const std::string& path);
// The contents of the named entry; "<none>" when the library has no such entry.
std::string EntryContents(const std::string& path, const std::string& name);

// Engine seconds (local time) of a universal time.
uint32_t EngineSeconds(int year, int month, int day, int hour, int minute, int second);

} // namespace shelltest
