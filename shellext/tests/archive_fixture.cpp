/*
 * Builds small library files for the tests and parses them back into the same FixtureEntry form,
 * so a test can compare a library before and after a command. WriteArchive pairs each directory
 * record with a contents resource of the same id and name, and ReadArchive joins them again by
 * both. Both sides must agree on the record offsets and on the four-byte prefix of compressed
 * contents. The lookup functions read the whole file afresh on each call, so they see what is on
 * disk at that moment.
 */
#include "archive_fixture.h"

#include "archive_file.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace shelltest {

using zwdbl::ArchiveResource;

void WriteArchive(const std::string& path, const std::vector<FixtureEntry>& entries, const FixtureFaults& faults)
{
    std::vector<uint8_t> dir(24, 0);
    // INT32_MIN stands for no fault, so 0 and negative counts can be written as faulty ones.
    zwdbl::WriteBE32(dir.data() + 20, faults.count != INT32_MIN ? uint32_t(faults.count) : uint32_t(entries.size()));
    std::vector<ArchiveResource> resources;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& e = entries[i];
        std::vector<uint8_t> entry(zwdbl::DirectoryEntrySize(e.name.size()), 0);
        // Ids start at 128 and follow the order of the entries: the third entry gets 130.
        int32_t id = 128 + int32_t(i);
        zwdbl::WriteBE32(entry.data(), uint32_t(id));
        // Copied in host byte order, unlike its big-endian neighbours; ReadArchive copies it back
        // the same way.
        memcpy(entry.data() + 4, &e.word1, 4);
        zwdbl::WriteBE32(entry.data() + 8, e.word2);
        zwdbl::WriteBE32(entry.data() + 12, e.flags);
        zwdbl::WriteBE32(entry.data() + 24, e.seconds);
        zwdbl::WriteBE32(entry.data() + 28, e.word7);
        entry[32] = uint8_t(e.name.size());
        memcpy(entry.data() + 33, e.name.data(), e.name.size());
        dir.insert(dir.end(), entry.begin(), entry.end());
        // The directory record is already written, so the entry is listed without contents.
        if (int(i) == faults.missingContentsOf)
            continue;
        std::vector<uint8_t> data(e.contents.begin(), e.contents.end());
        // Two bytes are fewer than the four of the length prefix.
        if (int(i) == faults.shortContentsOf) {
            resources.push_back({zwdbl::kTypeCompressed, id, e.name, {0, 1}});
        } else if (e.compressed) {
            // The data is stored unpacked behind its big-endian length: "aaaa" becomes 0, 0, 0, 4
            // and the four letters.
            std::vector<uint8_t> packed(4);
            zwdbl::WriteBE32(packed.data(), uint32_t(data.size()));
            packed.insert(packed.end(), data.begin(), data.end());
            resources.push_back({zwdbl::kTypeCompressed, id, e.name, packed});
        } else {
            resources.push_back({zwdbl::kTypePlain, id, e.name, data});
        }
    }
    // A cut as long as the directory or longer is ignored.
    dir.resize(dir.size() - (faults.cutDirectory < dir.size() ? faults.cutDirectory : 0));
    resources.insert(resources.begin(), {zwdbl::kTypeDirectory, 0, "", dir});
    std::vector<uint8_t> bytes = zwdbl::EncodeArchive(resources);
    if (faults.notAnArchive)
        bytes.assign(40, 'x');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ArchiveContents ReadArchive(const std::string& path)
{
    ArchiveContents result;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ArchiveResource> resources;
    if (!zwdbl::DecodeArchive(bytes, resources))
        return result;
    const ArchiveResource* dir = nullptr;
    for (auto& r : resources) {
        if (r.type == zwdbl::kTypeDirectory && r.id == 0)
            dir = &r;
        if (r.type == zwdbl::kTypeEntryRecords) {
            std::string text(r.data.begin(), r.data.end());
            // Splits the text into lines; a last line without a newline is dropped.
            for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
                result.records.push_back(text.substr(at, end - at));
        }
    }
    if (!dir || dir->data.size() < 24)
        return result;
    const uint8_t* p = dir->data.data();
    uint32_t count = zwdbl::ReadBE32(p + 20);
    size_t at = 24;
    // A count larger than the records present ends the loop at the end of the data, and the result
    // is still valid.
    for (uint32_t i = 0; i < count && at + 33 <= dir->data.size(); ++i) {
        FixtureEntry e;
        e.name.assign(reinterpret_cast<const char*>(p + at + 33), p[at + 32]);
        e.flags = zwdbl::ReadBE32(p + at + 12);
        e.seconds = zwdbl::ReadBE32(p + at + 24);
        memcpy(&e.word1, p + at + 4, 4);
        e.word2 = zwdbl::ReadBE32(p + at + 8);
        e.word7 = zwdbl::ReadBE32(p + at + 28);
        int32_t id = int32_t(zwdbl::ReadBE32(p + at));
        // An entry without a matching resource keeps empty contents and the default compressed =
        // true.
        for (auto& r : resources)
            if (r.id == id && r.name == e.name) {
                if (r.type == zwdbl::kTypeCompressed && r.data.size() >= 4)
                    e.contents.assign(r.data.begin() + 4, r.data.end());
                else if (r.type == zwdbl::kTypePlain) {
                    e.contents.assign(r.data.begin(), r.data.end());
                    e.compressed = false;
                }
            }
        result.entries.push_back(e);
        // Records vary in length with the name, so the next offset comes from this name's length
        // byte.
        at += zwdbl::DirectoryEntrySize(p[at + 32]);
    }
    result.valid = true;
    return result;
}

uint32_t EntryFlags(const std::string& path, const std::string& name)
{
    for (auto& e : ReadArchive(path).entries)
        if (e.name == name)
            return e.flags;
    return 0xFFFFFFFF;
}

std::vector<std::string> EntryNames(const std::string& path)
{
    std::vector<std::string> names;
    for (auto& e : ReadArchive(path).entries)
        names.push_back(e.name);
    return names;
}

std::string EntryContents(const std::string& path, const std::string& name)
{
    for (auto& e : ReadArchive(path).entries)
        if (e.name == name)
            return e.contents;
    return "<none>";
}

uint32_t EngineSeconds(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME st = {WORD(year), WORD(month), 0, WORD(day), WORD(hour), WORD(minute), WORD(second), 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    TIME_ZONE_INFORMATION zone;
    LONG bias = GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ? 0 : zone.Bias;
    // FILETIME counts 100 ns units, hence the division to seconds. Local time is universal time
    // minus the bias, given in minutes: a bias of -60 adds 3600 seconds through unsigned
    // wrap-around.
    return uint32_t(ticks / 10000000ull - 9435484800ull - uint64_t(int64_t(bias) * 60));
}

} // namespace shelltest
