// The archive walk: the one routine through which every listing,
// extraction, opening, deletion, rename and top-level change of the
// entries of a library passes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "zwrt_api.h"

namespace zwshell {

// What the walk's actions read from and write to their user data (the
// context menu): the name of the entry selected last and the owner window.
struct EntrySelection {
    wchar_t selectedName[256] = L"";
    HWND owner = nullptr;
};

// Selects an entry (nonzero); in extraction mode the address of the slot
// that receives the contents block.
using EntryCallback = intptr_t (*)(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags,
                                   void* userData);

enum class WalkMode { None, Extract, Open, New };

struct WalkContext;

struct ArchiveEntryRecord {
    uint32_t size;
    wchar_t name[260];
    WalkContext* context;
    uint16_t date;
    uint16_t time;
    uint32_t flags;
};

struct WalkContext {
    wchar_t name[260] = L"";
    int32_t topLevelState = 0;
    int32_t topLevelIsVi = 0;
    int32_t topLevelMode = 0;
    int32_t topLevelFound = 0;
    WalkMode mode = WalkMode::None;
    EntryCallback callback = nullptr;
    void* userData = nullptr;
    HostArchive archive = nullptr;
    // The operation (its read-only error code) whose changes the close must
    // write back; 0 when the walk changes nothing.
    int32_t changedBy = 0;
    HostHandle directory = nullptr;
    size_t entryOffset = 0; // of the current entry in the directory block
    uint8_t* Entry() const { return static_cast<uint8_t*>(*directory) + entryOffset; }
};

enum WalkAction : int32_t { kNext = 0, kOpen = 1, kNew = 2, kDelete = 3, kRename = 4, kTopLevel = 5 };

using WalkVisitor = int32_t (*)(ArchiveEntryRecord* record);

// 1 when the walk and every action that it carried out succeeded.
int ArchiveWalk(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor);

int EnumerateEntries(const wchar_t* libraryPath, EntryCallback callback, void* userData);
int ExtractEntries(const wchar_t* libraryPath, bool extract, EntryCallback callback, void* userData, int verb);
int DeleteEntries(const wchar_t* libraryPath, EntryCallback callback, void* userData);
int RenameEntries(const wchar_t* libraryPath, const wchar_t* newName, EntryCallback callback, void* userData);
struct TopLevelResult {
    int32_t state = 0, isVi = 0, found = 0;
};
int TopLevelEntries(const wchar_t* libraryPath, int32_t mode, EntryCallback callback, void* userData,
                    TopLevelResult* result);

// The i-th 32-bit word of a directory entry in host order (a swapped copy).
uint32_t EntryWord(const uint8_t* entry, int i);
void SetEntryWord(uint8_t* entry, int i, uint32_t value);
// Date and time of an entry; 0/0 when the platform cannot convert them.
void EntryDateTime(const uint8_t* entry, uint16_t* date, uint16_t* time);

} // namespace zwshell
