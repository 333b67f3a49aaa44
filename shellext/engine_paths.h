// An ANSI path of a library, a backslash and an entry, as engine paths:
// the whole path, its parent (the library) and its last component.
#pragma once

#include <cstring>

#include "host_functions.h"
#include "text.h"

namespace zwshell {

// One engine path, freed when it goes.
struct EnginePath {
    HostPath path = g_host.FEmptyPath(nullptr); // null when none could be made

    EnginePath() = default;
    EnginePath(const EnginePath&) = delete;
    EnginePath& operator=(const EnginePath&) = delete;
    ~EnginePath()
    {
        if (path)
            g_host.FDestroyPath(&path);
    }
    // Fills the path from an ANSI text of at most kTextUnits bytes; the engine's result.
    MgErr Set(const char* text)
    {
        size_t n = strlen(text);
        return n > kTextUnits ? MgErr(1) : g_host.FTextToPath(text, int32_t(n), &path);
    }
};

struct EntryPaths {
    HostPath full = nullptr;
    HostPath library = nullptr;
    const uint8_t* name = nullptr;

    EntryPaths() = default;
    EntryPaths(const EntryPaths&) = delete;
    EntryPaths& operator=(const EntryPaths&) = delete;
    ~EntryPaths()
    {
        if (full)
            g_host.FDestroyPath(&full);
        if (library)
            g_host.FDestroyPath(&library);
    }
    // False when any step fails; what was made is still freed.
    bool Make(const char* path)
    {
        size_t n = path ? strlen(path) : 0;
        full = g_host.FEmptyPath(nullptr);
        library = g_host.FEmptyPath(nullptr);
        if (!full || !library || n == 0 || n > kTextUnits || g_host.FTextToPath(path, int32_t(n), &full) != 0)
            return false;
        name = g_host.FNamePtr(full);
        return name && g_host.FDirName(full, library) == 0;
    }
};

} // namespace zwshell
