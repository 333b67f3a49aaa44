/*
 * Opens a library archive, shows its directory entries one by one to a visitor and carries out the
 * action that the visitor returns. The public functions at the end fill a WalkContext and choose
 * the visitor; ArchiveWalk opens and closes the archive, WalkOpenArchive provides the record, and
 * WalkEntries does the loop. Visitors ask the caller's callback through Selects. Opening an entry
 * happens during the loop, while deletion, rename and top-level changes wait until it has ended.
 * Failures travel up as nonzero status values, which ArchiveWalk turns into 0, and success into 1.
 */
#include "archive_walk.h"

#include "archive_directory.h"
#include "dllsearch.h"
#include "entry_operations.h"
#include "host_functions.h"
#include "text.h"

#include <cstring>
#include <vector>

namespace zwshell {
namespace {

constexpr int32_t kStatusFailed = 1;
constexpr int32_t kStatusNoMemory = 2;
constexpr int32_t kStatusReadOnly = 8;
constexpr int32_t kStatusBroken = 15;

// Engine paths, lists and records of one walk, freed whatever happens.
struct WalkResources {
    HostPath path = nullptr;
    HostHandle names = nullptr;
    HostHandle deletions = nullptr;
    ArchiveEntryRecord* record = nullptr;
    ~WalkResources()
    {
        // The listed names are copies made by WalkEntries, so they are disposed of before the list
        // that points to them.
        if (deletions) {
            for (int32_t i = 0; i < HandleListCount(deletions); ++i)
                DSDisposePtr(HandleListItem(deletions, i));
            g_host.AZDisposeHandle(deletions);
        }
        if (names)
            g_host.AZDisposeHandle(names);
        if (path)
            g_host.FDestroyPath(&path);
    }
};

// The size of an entry's contents; 0 when found.
MgErr ContentsSize(HostArchive archive, const uint8_t* name, uint32_t* size)
{
    HostHandle resource = nullptr;
    // A compressed resource begins with the unpacked size as a big-endian word, so nothing has to
    // be unpacked: the bytes 00 00 10 00 mean 4096. A plain resource is as large as its contents.
    if (g_host.RGetNamed(archive, kResCompressed, name, &resource) == 0) {
        int32_t n = g_host.RSize(resource);
        if (n < 4)
            return kStatusBroken; // too short to hold its size
        uint32_t v;
        std::memcpy(&v, *resource, 4);
        RevBL(&v);
        *size = v;
        return 0;
    }
    if (MgErr err = g_host.RGetNamed(archive, kResPlain, name, &resource))
        return err;
    int32_t n = g_host.RSize(resource);
    if (n < 0)
        return kStatusBroken;
    *size = static_cast<uint32_t>(n);
    return 0;
}

// ansi needs 256 bytes: at most 255 characters and the terminating zero.
void EntryName(const uint8_t* entry, char* ansi)
{
    g_host.PToCStr(entry + kEntryNameOffset, ansi);
}

WalkContext& ContextOf(ArchiveEntryRecord* r) { return *r->context; }

// Passes only the low 16 bits of the flags. The answer keeps pointer width because ExtractVisitor
// reads it as an address.
bool Selects(ArchiveEntryRecord* r, intptr_t* result = nullptr)
{
    WalkContext& c = ContextOf(r);
    intptr_t selected = c.callback(r->name, r->size, r->date, r->time, r->flags & 0xFFFF, c.userData);
    if (result)
        *result = selected;
    return selected != 0;
}

// userData must point to an EntrySelection whenever SelectingVisitor is used; the listing and
// extraction visitors only hand it on to the callback.
void NoteSelection(ArchiveEntryRecord* r)
{
    auto selection = static_cast<EntrySelection*>(ContextOf(r).userData);
    lstrcpynW(selection->selectedName, r->name, 256);
}

int32_t ListingVisitor(ArchiveEntryRecord* r)
{
    Selects(r);
    return kNext;
}

// Copies the contents of a selected entry into a fixed global block.
// Bytes to copy from contents of n bytes into a block of size bytes.
int32_t CopyCount(int32_t n, uint32_t size)
{
    // From 100 bytes into 64 it copies 64, from 50 it copies 50. size is returned only when it is
    // below n, so it fits an int32_t.
    return n < 0 ? 0 : uint32_t(n) > size ? int32_t(size) : n;
}

// The callback answers with the address of an HGLOBAL slot, or 0 to pass over the entry. The block
// placed in the slot is not freed here; it belongs to the caller.
int32_t ExtractVisitor(ArchiveEntryRecord* r)
{
    intptr_t slotAddress = 0;
    if (!Selects(r, &slotAddress))
        return kNext;
    WalkContext& c = ContextOf(r);
    auto slot = reinterpret_cast<HGLOBAL*>(slotAddress);
    char name[256];
    EntryName(c.Entry(), name);
    // A filled slot is left alone, so the first entry to use it wins and its block is not lost.
    if (*slot || !IsSafeEntryName(name))
        return kNext;
    // Empty contents still get a block of one byte, so a null slot keeps meaning that nothing was
    // delivered.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, r->size ? r->size : 1);
    if (!block)
        return kNext;
    *slot = block;
    const uint8_t* pascalName = c.Entry() + kEntryNameOffset;
    HostHandle resource = nullptr;
    if (g_host.RGetNamed(c.archive, kResCompressed, pascalName, &resource) == 0) {
        HostHandle contents = nullptr;
        if (g_host.ArchiveExtractResourceHandle(c.archive, pascalName, &contents) == 0 && contents) {
            int32_t n = g_host.AZGetHandleSize(contents);
            g_host.MoveBlock(*contents, block, CopyCount(n, r->size));
            g_host.AZDisposeHandle(contents); // the extraction's own handle
        }
    } else if (g_host.RGetNamed(c.archive, kResPlain, pascalName, &resource) == 0) {
        int32_t n = g_host.RSize(resource); // the archive's resource: not ours to free
        g_host.MoveBlock(*resource, block, CopyCount(n, r->size));
    }
    return kNext;
}

template <int32_t Action>
int32_t SelectingVisitor(ArchiveEntryRecord* r)
{
    if (!Selects(r))
        return kNext;
    NoteSelection(r);
    return Action;
}

} // namespace

int32_t WalkOpenArchive(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor, HostArchive archive,
                        bool readOnly, HostHandle names, HostHandle* deletions);
int32_t WalkEntries(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor, HostArchive archive,
                    bool readOnly, HostHandle names, HostHandle* deletions, ArchiveEntryRecord* record);

uint32_t EntryWord(const uint8_t* entry, int i)
{
    uint32_t v;
    // The word is copied out because an entry is a plain run of bytes; word 3, for example, is
    // bytes 12 to 15.
    std::memcpy(&v, entry + 4 * i, 4);
    RevBL(&v);
    return v;
}

void SetEntryWord(uint8_t* entry, int i, uint32_t value)
{
    RevBL(&value);
    std::memcpy(entry + 4 * i, &value, 4);
}

void EntryDateTime(const uint8_t* entry, uint16_t* date, uint16_t* time)
{
    uint32_t seconds = EntryWord(entry, 6);
    TToStd(&seconds);
    FILETIME ft;
    WORD d = 0, t = 0;
    // DOS dates start in 1980, so an earlier time fails here and gives 0/0.
    if (g_host.SecsToWin32FileTime(seconds, &ft) != 0 || !FileTimeToDosDateTime(&ft, &d, &t))
        d = t = 0;
    *date = d;
    *time = t;
}

int ArchiveWalk(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor)
{
    if (WaitHostClient() != 0)
        return 0;
    WalkResources res;
    res.path = g_host.FEmptyPath(nullptr);
    res.names = AZNewHClr(8);
    if (!res.path || !res.names)
        return 0;
    char ansi[kTextUnits + 1];
    int length = ToAnsiText(libraryPath, ansi);
    if (g_host.FTextToPath(ansi, length > kTextUnits ? kTextUnits : length, &res.path) != 0)
        return 0;

    DWORD attributes = GetFileAttributesW(libraryPath);
    bool readOnly = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY);
    HostArchive archive = nullptr;
    int32_t status = OpenArchiveLocked(res.path, &archive, readOnly ? 1 : 0);
    // Any failure of the locked opening leads to a second try for reading alone, so a listing can
    // still succeed; readOnly then makes WalkEntries refuse changes.
    if (status != 0) {
        readOnly = true;
        archive = nullptr;
        status = g_host.OpenArchive(res.path, &archive, 1, 0, 0);
    }
    if (status == 0)
        status = WalkOpenArchive(context, libraryPath, visitor, archive, readOnly, res.names, &res.deletions);
    // Changes reach the library file only when the archive is closed.
    MgErr closed = CloseArchiveUnlocked(archive);
    // A failed close matters only after a change, and changedBy picks the message to show. An
    // earlier error is kept as the status.
    if (closed != 0 && context.changedBy != 0) {
        ShowReadOnlyError(context.changedBy);
        if (status == 0)
            status = closed;
    }
    return status == 0 ? 1 : 0;
}

// Holds the record in one place, so that each return of WalkEntries passes its disposal.
int32_t WalkOpenArchive(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor, HostArchive archive,
                        bool readOnly, HostHandle names, HostHandle* deletions)
{
    auto record = static_cast<ArchiveEntryRecord*>(g_host.AZNewPClr(sizeof(ArchiveEntryRecord)));
    if (!record)
        return kStatusNoMemory;
    int32_t status = WalkEntries(context, libraryPath, visitor, archive, readOnly, names, deletions, record);
    if (g_host.AZDisposePtr(record) != 0 && status == 0)
        status = kStatusFailed;
    return status;
}

// Visits the entries first and makes deletions, renames and toggles afterwards, so that these
// cannot disturb the offsets during the loop. An early return from the loop leaves the collected
// ones undone. The public functions use visitors with one action at most, so the three kinds do
// not meet in one walk.
int32_t WalkEntries(WalkContext& context, const wchar_t* libraryPath, WalkVisitor visitor, HostArchive archive,
                    bool readOnly, HostHandle names, HostHandle* deletions, ArchiveEntryRecord* record)
{
    HostHandle directory = nullptr;
    if (MgErr err = g_host.RGet(archive, kResDirectory, 0, &directory))
        return err;
    int32_t dirSize = g_host.AZGetHandleSize(directory);
    std::vector<size_t> offsets =
        DirectoryEntryOffsets(static_cast<const uint8_t*>(*directory), dirSize < 0 ? 0 : size_t(dirSize));
    // Set before the first visit: visitors reach the archive and, through Entry(), the directory
    // by way of the context.
    context.archive = archive;
    context.directory = directory;

    int32_t status = 0;
    int32_t renameIndex = -1, topLevelIndex = -1, topLevelCount = 0;
    bool deleteListBroken = false; // an entry to delete could not be listed
    for (size_t i = 0; i < offsets.size(); ++i) {
        const uint8_t* entry = static_cast<const uint8_t*>(*directory) + offsets[i];
        const uint8_t* pascalName = entry + kEntryNameOffset;
        if (MgErr err = ContentsSize(archive, pascalName, &record->size))
            return err;
        char ansi[256];
        EntryName(entry, ansi);
        ToWideText(ansi, record->name);
        record->context = &context;
        record->flags = EntryWord(entry, 3);
        EntryDateTime(entry, &record->date, &record->time);
        context.entryOffset = offsets[i];
        // One name goes in per visited entry, so renameIndex can serve for both names and offsets.
        HObjListInsert(names, const_cast<uint8_t*>(pascalName), 0x7fffffff);

        int32_t action = visitor(record);
        switch (action) {
        case kOpen:
        case kNew:
            if (IsSafeEntryName(ansi))
                status = OpenEntryInHost(context, libraryPath, action == kNew ? 2 : 1);
            break;
        case kDelete: {
            // The list is made at the first deletion and belongs to the WalkResources of
            // ArchiveWalk, which frees it after early returns too.
            if (!*deletions && !(*deletions = AZNewHClr(8)))
                return kStatusNoMemory;
            auto copy = static_cast<uint8_t*>(DSNewPtr(pascalName[0] + 1));
            if (!copy || HObjListInsert(*deletions, PStrCpy(copy, pascalName), 0x7fffffff) != 0) {
                if (copy)
                    DSDisposePtr(copy); // not on the list, so nothing else frees it
                status = kStatusNoMemory;
                deleteListBroken = true;
            }
            break;
        }
        case kRename:
            // Of several selected entries the last one is renamed.
            renameIndex = static_cast<int32_t>(i);
            break;
        case kTopLevel:
            // Counted because a toggle needs exactly one selected entry; with two, topLevelFound
            // becomes 0.
            ++topLevelCount;
            topLevelIndex = static_cast<int32_t>(i);
            break;
        default:
            break;
        }
    }

    bool deleting = *deletions && HandleListCount(*deletions) > 0;
    // Mode 0 does not count as a change, so it passes in a read-only archive and still reaches
    // ToggleTopLevel.
    bool toggling = topLevelCount == 1 && context.topLevelMode != 0;
    if (readOnly) {
        if (deleting) {
            ShowReadOnlyError(kOperationDelete);
            return kStatusReadOnly;
        }
        if (renameIndex >= 0) {
            ShowReadOnlyError(kOperationRename);
            return kStatusReadOnly;
        }
        if (toggling) { // a toggle in a read-only archive would be lost at the close
            ShowReadOnlyError(kOperationTopLevel);
            return kStatusReadOnly;
        }
    } else {
        if (deleteListBroken) {
            status = kStatusNoMemory; // a partial list deletes nothing
        } else if (deleting) {
            // Set before the change, so that ArchiveWalk can report it if the close fails.
            context.changedBy = kOperationDelete;
            status = DeleteListedEntries(archive, *deletions);
        }
        if (renameIndex >= 0) {
            context.changedBy = kOperationRename;
            // The loop left entryOffset at the last entry.
            context.entryOffset = offsets[renameIndex];
            status = RenameEntry(context, names, renameIndex);
        }
        if (toggling)
            context.changedBy = kOperationTopLevel;
    }
    if (topLevelCount == 1) {
        context.topLevelFound = 1;
        context.entryOffset = offsets[topLevelIndex];
        status = ToggleTopLevel(context);
    } else {
        context.topLevelFound = 0;
    }
    return status;
}

namespace {

int Walk(WalkContext& context, const wchar_t* libraryPath, EntryCallback callback, void* userData, WalkVisitor visitor)
{
    context.callback = callback;
    context.userData = userData;
    return ArchiveWalk(context, libraryPath, visitor);
}

} // namespace

int EnumerateEntries(const wchar_t* libraryPath, EntryCallback callback, void* userData)
{
    WalkContext context;
    return Walk(context, libraryPath, callback, userData, ListingVisitor);
}

// verb counts only when extract is false: 8 selects kNew, any other value kOpen.
int ExtractEntries(const wchar_t* libraryPath, bool extract, EntryCallback callback, void* userData, int verb)
{
    WalkContext context;
    if (extract) {
        context.mode = WalkMode::Extract;
        return Walk(context, libraryPath, callback, userData, ExtractVisitor);
    }
    context.mode = verb == 8 ? WalkMode::New : WalkMode::Open;
    return Walk(context, libraryPath, callback, userData,
                verb == 8 ? SelectingVisitor<kNew> : SelectingVisitor<kOpen>);
}

int DeleteEntries(const wchar_t* libraryPath, EntryCallback callback, void* userData)
{
    WalkContext context;
    return Walk(context, libraryPath, callback, userData, SelectingVisitor<kDelete>);
}

int RenameEntries(const wchar_t* libraryPath, const wchar_t* newName, EntryCallback callback, void* userData)
{
    if (CheckNewEntryName(newName) != 0)
        return 0;
    WalkContext context;
    lstrcpynW(context.name, newName, 260);
    return Walk(context, libraryPath, callback, userData, SelectingVisitor<kRename>);
}

int TopLevelEntries(const wchar_t* libraryPath, int32_t mode, EntryCallback callback, void* userData,
                    TopLevelResult* result)
{
    WalkContext context;
    context.topLevelMode = mode;
    int ok = Walk(context, libraryPath, callback, userData, SelectingVisitor<kTopLevel>);
    // Filled in even when the walk fails; the fields are still 0 if it ended before the top-level
    // step.
    if (result)
        *result = {context.topLevelState, context.topLevelIsVi, context.topLevelFound};
    return ok;
}

} // namespace zwshell
