// The engine double's Libraryn: a file imported as an entry, copied or
// moved, and the failures that leave library and file as they were.
#include "archive_file.h"
#include "zwrt_api.h"
#include "zwrt_controls.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>

namespace {

// The process id keeps test runs in parallel processes from using each other's files.
std::string TempPath(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "zwdbl-import-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A library with an empty directory.
void WriteEmptyLibrary(const std::string& path)
{
    // The directory's 24 bytes are all zero, which includes the entry count at offset 20 that
    // Entries checks.
    WriteBytes(path, zwdbl::EncodeArchive({{zwdbl::kTypeDirectory, 0, "", std::vector<uint8_t>(24, 0)}}));
}

// The entries' names and contents of a library file.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<zwdbl::ArchiveResource> resources;
    std::vector<std::pair<std::string, std::string>> entries;
    if (!zwdbl::DecodeArchive(bytes, resources))
        return entries;
    for (auto& r : resources) {
        if (r.type == zwdbl::kTypeDirectory) {
            // The directory is itself a resource, so its big-endian count must be one less than
            // the total: 2 for a library of three resources.
            EXPECT_EQ(zwdbl::ReadBE32(r.data.data() + 20), resources.size() - 1);
        } else if (r.type == zwdbl::kTypeCompressed) {
            // The first 4 bytes of the data are not part of the contents and are skipped.
            entries.push_back({r.name, std::string(r.data.begin() + 4, r.data.end())});
        }
    }
    return entries;
}

// Owns the two engine paths of one import and destroys them when it goes out of scope, whatever
// the import returned.
struct Paths {
    HostPath source = FEmptyPath(nullptr), target = FEmptyPath(nullptr);
    Paths(const std::string& file, const std::string& entry)
    {
        FTextToPath(file.c_str(), int32_t(file.size()), &source);
        FTextToPath(entry.c_str(), int32_t(entry.size()), &target);
    }
    ~Paths()
    {
        FDestroyPath(&source);
        FDestroyPath(&target);
    }
};

// Gives each test a fresh empty library and a three-byte file to import, both in the temp folder.
class LibraryImport : public testing::Test {
protected:
    void SetUp() override
    {
        engine.Reset();
        WriteEmptyLibrary(library);
        WriteBytes(file, {'a', 'b', 'c'});
    }
    void TearDown() override
    {
        // A test may leave the library read-only, and DeleteFileA refuses such files. The results
        // of the deletions are ignored, since a move may already have removed the source file.
        SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(library.c_str());
        DeleteFileA(file.c_str());
        EXPECT_EQ(engine.BadFrees(), 0);
    }
    // Imports the fixture's file under the full entry path, which is the library's path, a
    // backslash and the entry name.
    MgErr Import(int32_t mode, const std::string& entry)
    {
        Paths paths(file, entry);
        // Libraryn checks both handles with DSCheckHandle and refuses the call unless they are
        // live, so real ones are passed even though their contents are not examined here.
        HostHandle info = DSNewHClr(28), list = DSNewHClr(8);
        uint8_t flag = 0xFF;
        int32_t count = -1;
        MgErr err = Libraryn(mode, paths.source, paths.target, 0, info, &flag, &count, list);
        DSDisposeHandle(info);
        DSDisposeHandle(list);
        return err;
    }
    EngineDouble engine{GetModuleHandleA(nullptr)};
    std::string library = TempPath("lib.zar"), file = TempPath("a.vi");
    using Entries_ = std::vector<std::pair<std::string, std::string>>;
};

} // namespace

TEST_F(LibraryImport, CopyKeepsTheFileAndMoveDeletesIt)
{
    EXPECT_EQ(Import(2, library + "\\a.vi"), 0);
    EXPECT_EQ(Entries(library), (Entries_{{"a.vi", "abc"}}));
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // The entry takes its name from the destination, not from the source, which is still the file
    // a.vi. The copy before it must have left that file in place for this to succeed.
    EXPECT_EQ(Import(3, library + "\\b.vi"), 0);
    EXPECT_EQ(Entries(library), (Entries_{{"a.vi", "abc"}, {"b.vi", "abc"}}));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Most cases use mode 3, which deletes the file on success, so the file still being there at the
// end shows that no failure went as far as the deletion.
TEST_F(LibraryImport, FailuresChangeNeitherLibraryNorFile)
{
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(Import(3, library + "\\a.vi"), 0) << "read-only library";
    // Lifted again so that the following cases fail for their own reason and not because of the
    // attribute.
    SetFileAttributesA(library.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(Import(1, library + "\\a.vi"), 0) << "unknown mode";
    EXPECT_NE(Import(3, TempPath("absent.zar") + "\\a.vi"), 0) << "no library";
    // The colon is refused by FileNameChk before the library is opened.
    EXPECT_NE(Import(3, library + "\\a:b.vi"), 0) << "not a file name";
    // Here the library has been opened and the add itself fails. The archive is still closed, and
    // the check below shows that this wrote no entry.
    engine.FailCall("ArchiveAddMemoryFile", 1);
    EXPECT_NE(Import(3, library + "\\a.vi"), 0) << "the engine fails";
    EXPECT_TRUE(Entries(library).empty());
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    // Comes last because the cases above need the file to exist.
    DeleteFileA(file.c_str());
    EXPECT_NE(Import(2, library + "\\a.vi"), 0) << "no file";
    EXPECT_TRUE(Entries(library).empty());
}
