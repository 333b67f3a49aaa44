// Libraryn of the engine double: imports a file into a library as an entry,
// through the double's own archive services, as the engine does. Mode 2
// copies the file; mode 3 moves it, deleting the file once the library has
// been written back.
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The file's bytes and last write time; false for a missing file or a folder.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, FILETIME* written)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1 << 30) && GetFileTime(file, nullptr, nullptr, written);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes.empty() || (ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr) && read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

// Engine seconds count local time from 1904.
uint32_t EngineSeconds(const FILETIME& written)
{
    FILETIME local;
    if (!FileTimeToLocalFileTime(&written, &local))
        local = written;
    uint64_t ticks = uint64_t(local.dwHighDateTime) << 32 | local.dwLowDateTime;
    return static_cast<uint32_t>(ticks / 10000000ull - zwdbl::kSecondsFrom1601To1904);
}

// Adds the bytes to the library that holds path as the entry it names.
MgErr AddAsEntry(HostPath destination, const std::vector<uint8_t>& bytes, uint32_t seconds)
{
    const uint8_t* name = FNamePtr(destination);
    if (!name || FileNameChk(name, 0, 0, nullptr) != 0)
        return zwdbl::kArgErr;
    HostPath library = FEmptyPath(nullptr);
    if (!library)
        return zwdbl::kFullErr;
    HostArchive archive = nullptr;
    MgErr err = FDirName(destination, library);
    if (err == 0)
        err = OpenArchive(library, &archive, 0, 0, 0);
    if (err == 0) {
        HostHandle contents = AZNewHandle(static_cast<int32_t>(bytes.size()));
        int32_t id = 0;
        if (!contents) {
            err = zwdbl::kFullErr;
        } else {
            if (!bytes.empty())
                std::memcpy(*contents, bytes.data(), bytes.size());
            err = ArchiveAddMemoryFile(archive, contents, seconds, 0, name, 0, 0, &id, 0, 0);
            AZDisposeHandle(contents); // the archive keeps a copy
        }
        MgErr closed = CloseArchive(archive); // writes the library back
        if (err == 0)
            err = closed;
    }
    FDestroyPath(&library);
    return err;
}

} // namespace

ZWDBL_EXPORT MgErr Libraryn(int32_t mode, HostPath source, HostPath destination, int32_t, HostHandle info,
                            uint8_t* flag, int32_t* count, HostHandle list)
{
    if (zwdbl::Enter("Libraryn"))
        return zwdbl::kFullErr;
    if ((mode != 2 && mode != 3) || !source || !destination || !flag || !count || DSCheckHandle(info) != 0 ||
        DSCheckHandle(list) != 0)
        return zwdbl::kArgErr;
    const char* file = zwdbl::PathText(source);
    std::vector<uint8_t> bytes;
    FILETIME written;
    MgErr err = ReadWholeFile(file, bytes, &written) ? AddAsEntry(destination, bytes, EngineSeconds(written))
                                                     : zwdbl::kNotFoundErr;
    if (err == 0 && mode == 3 && !DeleteFileA(file))
        err = zwdbl::kReadOnlyErr;
    *flag = 0;
    *count = err == 0 ? 1 : 0;
    return err;
}
