// What the extension does to the entries of a library: open in the host,
// create from a template, delete, rename, toggle top level, and the tests,
// copies and removals that transfers use.
#pragma once

#include <windows.h>

#include "archive_walk.h"
#include "zwrt_api.h"

namespace zwshell {

enum EntryOperation : int {
    kOperationDelete = 3,
    kOperationRename = 4,
    kOperationTopLevel = 5,
    kOperationPaste = 6,
    kOperationCut = 7,
    kOperationDrag = 8,
    kOperationDrop = 9,
};

constexpr int32_t kRenameRefused = 43;

int32_t OpenEntryInHost(WalkContext& context, const wchar_t* libraryPath, int action);
// Asks, then removes the listed entries; the walk's status.
int32_t DeleteListedEntries(HostArchive archive, HostHandle list);
int32_t RenameEntry(WalkContext& context, HostHandle nameList, int32_t index);
// 0 when a new entry name can be stored as it stands: at most 255 characters
// that the ANSI code page holds without loss; otherwise the rename message
// is shown and the result is kRenameRefused.
int32_t CheckNewEntryName(const wchar_t* name);
int32_t ToggleTopLevel(WalkContext& context);
int ShowReadOnlyError(int code);

void RemoveEntryByPath(const char* path);
int EntryExists(const char* path);
int AcceptedEntryType(const wchar_t* path);
int SameLibrary(HostPath entryPath, HostPath libraryPath);
MgErr CopyEntryBetweenLibraries(const char* sourcePath, HostPath destinationLibrary, int removeAfter);

// Handle lists of the engine: an int32 count followed by the pointers.
int32_t HandleListCount(HostHandle list);
void* HandleListItem(HostHandle list, int32_t index);

} // namespace zwshell
